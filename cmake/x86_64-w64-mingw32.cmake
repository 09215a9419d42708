# Cross build for 64-bit Windows with Debian's MinGW-w64 GCC (package
# g++-mingw-w64-x86-64-posix), linked statically so that marrowgate.exe needs
# no DLL beyond those every Windows has.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# The libraries scripts/deps builds for this target, found like the system's.
if(MARROWGATE_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${MARROWGATE_DEPS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Wine runs the tests and whatever else needs the target, with address space
# layout randomization off: with it on, Wine now and then fails to start a
# program ("failed to map the shared user data").
set(CMAKE_CROSSCOMPILING_EMULATOR setarch x86_64 -R wine)
