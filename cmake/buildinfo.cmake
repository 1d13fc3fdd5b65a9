# Run by CPack after it has made each package: beside it, NAME.buildinfo
# says what it was built from and with, so that whoever checks its checksum
# can take the same source commit and the same toolchain (the Debian release
# and the versions of its compiler, binutils and packaging tools).
execute_process(COMMAND ${CPACK_ARRAY_SCALING_COMPILER} --version OUTPUT_VARIABLE compiler ERROR_QUIET)
string(REGEX REPLACE "\n.*" "" compiler "${compiler}")
set(release unknown)
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release pretty REGEX "^PRETTY_NAME=")
  string(REGEX REPLACE "^PRETTY_NAME=\"?([^\"]*)\"?$" "\\1" release "${pretty}")
endif()
if(EXISTS /etc/debian_version)
  file(STRINGS /etc/debian_version debian_version LIMIT_COUNT 1)
  string(APPEND release " (Debian ${debian_version})")
endif()
# The Debian packages of the compiler, linker and strip that were used, and
# of the packaging tools.
set(toolchain_packages)
find_program(DPKG_PROGRAM dpkg)
foreach(tool ${CPACK_ARRAY_SCALING_TOOLCHAIN_FILES})
  get_filename_component(tool ${tool} REALPATH)
  if(DPKG_PROGRAM)
    execute_process(COMMAND ${DPKG_PROGRAM} -S ${tool} OUTPUT_VARIABLE owner ERROR_QUIET)
    string(REGEX REPLACE "[:,].*" "" owner "${owner}")
    if(owner)
      list(APPEND toolchain_packages ${owner})
    endif()
  endif()
endforeach()
list(APPEND toolchain_packages ${CPACK_ARRAY_SCALING_TOOLCHAIN_PACKAGES})
list(REMOVE_DUPLICATES toolchain_packages)
set(packages "")
find_program(DPKG_QUERY_PROGRAM dpkg-query)
foreach(package ${toolchain_packages})
  set(version "not installed")
  if(DPKG_QUERY_PROGRAM)
    execute_process(COMMAND ${DPKG_QUERY_PROGRAM} -W -f=\${Version} ${package} OUTPUT_VARIABLE found ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(NOT failed AND found)
      set(version ${found})
    endif()
  endif()
  string(APPEND packages " ${package} ${version}\n")
endforeach()
file(READ ${CPACK_ARRAY_SCALING_SOURCE_COMMIT_FILE} source)
foreach(package_file ${CPACK_PACKAGE_FILES})
  get_filename_component(name ${package_file} NAME)
  # CPack makes the package in its own folder and then copies it into the
  # build folder, which is where this goes.
  file(WRITE ${CPACK_PACKAGE_DIRECTORY}/${name}.buildinfo "Package: ${name}\nSource: ${source}System: ${release}\nCompiler: ${compiler}\n"
       "Toolchain packages:\n${packages}SOURCE_DATE_EPOCH: $ENV{SOURCE_DATE_EPOCH}\n")
endforeach()
