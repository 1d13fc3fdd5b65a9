# What is installed and how it is packaged: the zip on Windows, the .deb
# elsewhere. Reads ARRAY_SCALING_SOURCE_COMMIT_FILE (the commit the build
# writes down) and ARRAY_SCALING_MINGW_NOTICES; sets, for the tests,
# ARRAY_SCALING_WINDOWS_PACKAGE_NAME (the zip's name without .zip).

# Folders made by the install as its files are, whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
include(GNUInstallDirs)
if(WIN32)
  # What a Windows user unpacks: the executable, its README and licence, the
  # notices of what it links in, and the commit it was built from.
  install(TARGETS array-scaling RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES windows/NOTICES.txt ${ARRAY_SCALING_SOURCE_COMMIT_FILE} DESTINATION .)
  install(FILES ${ARRAY_SCALING_MINGW_NOTICES} DESTINATION . RENAME mingw-w64-runtime-notices.txt)
else()
  install(TARGETS array-scaling RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ARRAY_SCALING_SOURCE_COMMIT_FILE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The manual page, and the README, copyright and changelog where Debian
  # keeps them, compressed as Debian does (gzip -9n: no name, no time stamp).
  set(compressed)
  configure_file(array-scaling.1.in array-scaling.1 @ONLY)
  foreach(file ${CMAKE_CURRENT_BINARY_DIR}/array-scaling.1 ${CMAKE_CURRENT_SOURCE_DIR}/README.md
          ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${name}.gz COMMAND gzip -9nc ${file} > ${name}.gz DEPENDS ${file} VERBATIM)
    list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(compressed-docs ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/array-scaling.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz debian/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# Release files that anyone can rebuild bit for bit: every time stamp in the
# packages is the release's, SOURCE_DATE_EPOCH where it is set, else the
# time of debian/changelog's newest entry (CMakeLists.txt read it), and
# each package has its SHA-256 sum beside it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CPACK_ARRAY_SCALING_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(CPACK_ARRAY_SCALING_RELEASE_EPOCH ${changelog_time})
endif()
# Run by CPack as it starts: the release time, and for a .deb what it needs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack-setup.cmake)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/staged-folder-modes.cmake)
# Beside each package and its checksum, what it was built with: the same
# bytes come again from the same toolchain.
set(CPACK_ARRAY_SCALING_COMPILER ${CMAKE_CXX_COMPILER})
if(WIN32)
  set(c_library libmsvcrt.a)
else()
  set(c_library libc.a)
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${c_library} OUTPUT_VARIABLE c_library
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(CPACK_ARRAY_SCALING_TOOLCHAIN_FILES ${CMAKE_CXX_COMPILER} ${CMAKE_LINKER} ${CMAKE_STRIP} ${c_library})
set(CPACK_ARRAY_SCALING_SOURCE_COMMIT_FILE ${ARRAY_SCALING_SOURCE_COMMIT_FILE})
set(CPACK_PACKAGE_VENDOR "array-scaling developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reads an integer array, echoes it and writes it multiplied by four")
set(CPACK_RESOURCE_FILE_README "${CMAKE_CURRENT_SOURCE_DIR}/README.md")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The 32-bit build's zip is win32, the 64-bit one's win64.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ARRAY_SCALING_WINDOWS_PACKAGE_NAME "array-scaling-${PROJECT_VERSION}-win64")
  else()
    set(ARRAY_SCALING_WINDOWS_PACKAGE_NAME "array-scaling-${PROJECT_VERSION}-win32")
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${ARRAY_SCALING_WINDOWS_PACKAGE_NAME})
  set(CPACK_ARRAY_SCALING_TOOLCHAIN_PACKAGES cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/buildinfo.cmake)
else()
  # A Debian package, e.g. array-scaling_<version>_amd64.deb, the program in
  # /usr/bin, for the architecture that the compiler builds for (CMake's
  # name for the processor is the host's when only a cross compiler is given).
  set(debian_architecture ${ARRAY_SCALING_DEBIAN_ARCHITECTURE})
  if(debian_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${debian_architecture})
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "array-scaling developers <array-scaling@users.noreply.github.com>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/deb-member-modes.cmake
                               ${CMAKE_CURRENT_SOURCE_DIR}/cmake/buildinfo.cmake)
  set(CPACK_ARRAY_SCALING_TOOLCHAIN_PACKAGES cmake dpkg-dev)
  if(debian_architecture)
    # dpkg-shlibdeps looks for the libraries of the package's architecture.
    set(CPACK_ARRAY_SCALING_DEB_HOST_ARCH ${debian_architecture})
  endif()
  set(CPACK_ARRAY_SCALING_AR ${CMAKE_AR})
  # CPack puts the summary above it as the synopsis.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small console program: it asks for the length of an integer array, reads
that many signed 32-bit integers, writes them back run together on one line,
multiplies each by four with 32-bit wrap-around, writes the results each
followed by a space, and then waits for one key press at a terminal.")
endif()
include(CPack)

