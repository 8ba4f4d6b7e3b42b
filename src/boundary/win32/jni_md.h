/* The machine-dependent JNI definitions for 32-bit Windows, used with the
   JDK's own jni.h when the Windows build is cross-compiled: exported native
   methods use the stdcall convention, jint is 32 bits and jlong 64. */
#ifndef NUVREL_WIN32_JNI_MD_H
#define NUVREL_WIN32_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
