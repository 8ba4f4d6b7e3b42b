// The library's one engine object, held by the entry points.
#pragma once

#include <jni.h>

namespace nuvrel {

class Engine;

// The engine that nativeInit created, or nullptr.
Engine* EngineInstance();

// JNI binding routines that nothing exports or calls.
jint RegisterJavaVM(JavaVM* vm, void* reserved);
void UnregisterJavaVM(JavaVM* vm, void* reserved);

}  // namespace nuvrel
