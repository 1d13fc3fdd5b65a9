# 64-bit big-endian IBM Z, with Debian's cross compiler (g++-s390x-linux-gnu),
# run under qemu's user-mode emulation (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

find_program(CMAKE_CXX_COMPILER NAMES s390x-linux-gnu-g++ s390x-linux-gnu-g++-12 REQUIRED)
# GoogleTest, built from source for the tests, also asks for C.
find_program(CMAKE_C_COMPILER NAMES s390x-linux-gnu-gcc s390x-linux-gnu-gcc-12)
find_program(qemu_s390x NAMES qemu-s390x qemu-s390x-static)
if(qemu_s390x)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_s390x} -L /usr/s390x-linux-gnu)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
