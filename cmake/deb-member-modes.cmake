# Run by CPack after it has made the .deb, before its checksum: the package's
# members written again by ar in its deterministic mode (owner 0, time 0,
# mode 0644 for each). CPack records each member's mode as the umask of
# whoever packaged left it, so that it would show in the package's bytes.
foreach(package ${CPACK_PACKAGE_FILES})
  set(members ${CPACK_TEMPORARY_DIRECTORY}-members)
  file(REMOVE_RECURSE ${members})
  file(MAKE_DIRECTORY ${members})
  execute_process(COMMAND ${CPACK_ARRAY_SCALING_AR} x ${package} WORKING_DIRECTORY ${members}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CPACK_ARRAY_SCALING_AR} t ${package} OUTPUT_VARIABLE names
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" names "${names}")
  file(REMOVE ${package})
  execute_process(COMMAND ${CPACK_ARRAY_SCALING_AR} rcD ${package} ${names} WORKING_DIRECTORY ${members}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${members})
endforeach()
