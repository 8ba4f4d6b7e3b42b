# Cross build for 32-bit ARM Linux: ARMv7-A, hard-float calling convention,
# Debian's g++-arm-linux-gnueabihf. Test programs run under qemu-arm with the
# cross sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs must run with the C library of the cross sysroot they were
# linked against: without LD_LIBRARY_PATH the sysroot's loader would look in
# the multiarch directories first and pick up the host's armhf libc (another
# build of glibc, which crashes in thread creation). Under -L, /lib means the
# sysroot's lib directory.
# The emulated processor is a Cortex-A15, which has NEON, so the tests get the
# NEON kernels; one more run on a Cortex-R5F (VFPv3-D16 without NEON) shows
# the library falling back to the scalar kernels.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu cortex-a15 -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/lib)
set(NUVREL_EMULATED_KERNEL_VARIANT neon)
set(NUVREL_EMULATOR_WITHOUT_NEON qemu-arm -cpu cortex-r5f -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/lib)

# The deliverable carries its own C++ runtime: an Android device has no
# libstdc++ to offer, only its C library and the log library.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
