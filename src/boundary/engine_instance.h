// The library's one engine object, held by the entry points.
#pragma once

#include <jni.h>

namespace nuvrel {

class TNuvrel;

// The engine that nativeInit created, or nullptr.
TNuvrel* EngineInstance();

// JNI binding routines that nothing exports or calls.
jint RegisterJavaVM(JavaVM* vm, void* reserved);
void UnregisterJavaVM(JavaVM* vm, void* reserved);

}  // namespace nuvrel
