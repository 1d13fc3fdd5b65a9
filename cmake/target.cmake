# What the build is for, asked of the compiler once: CMake's name for the
# processor is the host's where only a cross compiler is named. Sets, for the
# whole tree:
#   ARRAY_SCALING_X86                  the compiler builds for 32- or 64-bit x86
#   ARRAY_SCALING_TARGET_TRIPLET       its -dumpmachine, e.g. i686-linux-gnu
#   ARRAY_SCALING_TARGET_PROCESSOR     the triplet's first part, e.g. i686
#   ARRAY_SCALING_CROSS_BUILD          what is built is for another machine
#                                      than this one (a toolchain file, or a
#                                      compiler for another processor)
#   ARRAY_SCALING_DEBIAN_ARCHITECTURE  dpkg's name for the target (empty
#                                      without dpkg-architecture)
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#if !defined(__i386__) && !defined(__x86_64__)\n#error\n#endif\nint main() {}"
                          ARRAY_SCALING_X86)

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE ARRAY_SCALING_TARGET_TRIPLET
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
string(REGEX MATCH "^[^-]+" ARRAY_SCALING_TARGET_PROCESSOR "${ARRAY_SCALING_TARGET_TRIPLET}")

set(ARRAY_SCALING_CROSS_BUILD ${CMAKE_CROSSCOMPILING})
if(NOT ARRAY_SCALING_CROSS_BUILD AND NOT WIN32 AND ARRAY_SCALING_TARGET_PROCESSOR)
  cmake_host_system_information(RESULT host_processor QUERY OS_PLATFORM)
  if(NOT ARRAY_SCALING_TARGET_PROCESSOR STREQUAL host_processor)
    set(ARRAY_SCALING_CROSS_BUILD TRUE)
  endif()
endif()

set(ARRAY_SCALING_DEBIAN_ARCHITECTURE "")
if(NOT WIN32)
  find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture)
  if(DPKG_ARCHITECTURE_PROGRAM AND ARRAY_SCALING_TARGET_TRIPLET)
    execute_process(COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t ${ARRAY_SCALING_TARGET_TRIPLET} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE ARRAY_SCALING_DEBIAN_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
