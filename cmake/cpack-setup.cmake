# Read by CPack as it starts (CPACK_PROJECT_CONFIG_FILE), with the values
# that CMakeLists.txt set for it.

# Every time stamp in the packages is the release's, unless the one who
# builds sets their own.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ARRAY_SCALING_RELEASE_EPOCH})
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  # Without dpkg-shlibdeps the package would have no Depends at all. Found
  # as CPack finds it: only where it can be run.
  cmake_policy(SET CMP0109 NEW)
  find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
  if(NOT DPKG_SHLIBDEPS_PROGRAM)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps to compute its Depends: install Debian's dpkg-dev "
                        "(apt-get install dpkg-dev)")
  endif()
  # It looks for the libraries of this architecture's, which for a cross
  # build come from Debian's multiarch packages (libstdc++6:arm64, ...).
  if(CPACK_ARRAY_SCALING_DEB_HOST_ARCH)
    set(ENV{DEB_HOST_ARCH} ${CPACK_ARRAY_SCALING_DEB_HOST_ARCH})
  endif()
endif()
