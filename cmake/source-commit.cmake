# Run at every build: writes the commit that the program is built from into
# OUTPUT (a text line) and OUTPUT_RC (a define for the version resource),
# each only when it changed, so that nothing is rebuilt for nothing. The
# commit is git's for SOURCE_DIR, "-modified" after it where tracked files
# differ from it; "unknown" outside a git checkout.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -DOUTPUT_RC=... -P source-commit.cmake
set(commit unknown)
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse --verify HEAD RESULT_VARIABLE failed
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # Only the source's own checkout, not one that it happens to lie inside.
  execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  get_filename_component(top "${top}" REALPATH)
  get_filename_component(source "${SOURCE_DIR}" REALPATH)
  if(NOT failed AND top STREQUAL source)
    set(commit ${head})
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET)
    if(NOT changes STREQUAL "")
      string(APPEND commit -modified)
    endif()
  endif()
endif()

function(write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()
write_if_changed(${OUTPUT} "array-scaling ${VERSION}, built from source commit ${commit}\n")
if(OUTPUT_RC)
  write_if_changed(${OUTPUT_RC} "#define SOURCE_COMMIT \"${commit}\"\n")
endif()
