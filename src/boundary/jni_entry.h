// The twelve native methods of com.pelk.multimedia.nuvrel.Nuvrel. None of them
// lets an exception out: one that reaches an entry point becomes its neutral
// result (false, 0 or the empty string), so nothing unwinds into the JVM.
#pragma once

#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeInit(JNIEnv* env, jclass cls) noexcept;
JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeDone(JNIEnv* env, jclass cls) noexcept;
JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeLoad(JNIEnv* env, jclass cls,
                                                                             jstring path) noexcept;
JNIEXPORT jstring JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetTitle(JNIEnv* env, jclass cls) noexcept;
JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetDuration(JNIEnv* env, jclass cls) noexcept;
JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetPosition(JNIEnv* env, jclass cls) noexcept;
JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeGetTrackEnd(JNIEnv* env, jclass cls) noexcept;
JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativePlay(JNIEnv* env, jclass cls) noexcept;
JNIEXPORT jlong JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSeek(JNIEnv* env, jclass cls,
                                                                          jlong frame) noexcept;
JNIEXPORT void JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeSetLooping(JNIEnv* env, jclass cls,
                                                                               jboolean flag) noexcept;
JNIEXPORT jboolean JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeStop(JNIEnv* env, jclass cls) noexcept;
JNIEXPORT jint JNICALL Java_com_pelk_multimedia_nuvrel_Nuvrel_nativeFillBuffer(JNIEnv* env, jclass cls, jobject buffer,
                                                                               jint count) noexcept;

}  // extern "C"
