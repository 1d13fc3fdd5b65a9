# read_newest_entry (cmake/changelog.cmake) against GNU date: for instants
# from 1970 to 2199, each written as a changelog trailer's date at UTC
# offsets from -12:00 to +14:00 (whole, half and quarter hours), its time
# must be that instant and its date the day date gives at that offset.
#
# usage: cmake -DWORK=DIR -P changelog_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/changelog.cmake)

# POSIX zone strings, which need no time zone files: west of UTC is
# positive.
set(zones "UTC0" "EAST-5:45" "WEST+3:30" "LINE-14" "BAKER+12" "ADEL-9:30")
set(instants 0 59 86399 86400 951782400 951868799 4107542399 4107542400 4107628800 7258118399)
# About 400 more, spread so that they fall on every month, day and time of
# day in turn.
foreach(step RANGE 1 400)
  math(EXPR instant "${step} * 18144763 + (${step} * ${step} * 7919) % 86400")
  list(APPEND instants ${instant})
endforeach()
list(TRANSFORM instants PREPEND "@" OUTPUT_VARIABLE at_instants)
string(REPLACE ";" "\n" at_instants "${at_instants}")
file(WRITE ${WORK}/instants "${at_instants}\n")

set(failures 0)
foreach(zone IN LISTS zones)
  set(ENV{TZ} ${zone})
  set(ENV{LC_ALL} C)
  execute_process(COMMAND date -f ${WORK}/instants "+%a, %d %b %Y %H:%M:%S %z|%F"
                  OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(instant line IN ZIP_LISTS instants lines)
    string(REPLACE "|" ";" line "${line}")
    list(GET line 0 written)
    list(GET line 1 day)
    file(WRITE ${WORK}/changelog
         "array-scaling (1.2.3) unstable; urgency=medium\n\n  * A change.\n\n -- A Person <a@example.org>  ${written}\n")
    read_newest_entry(${WORK}/changelog)
    if(NOT changelog_time EQUAL instant OR NOT changelog_date STREQUAL day OR NOT changelog_version STREQUAL 1.2.3)
      # The first few, and then how many.
      if(failures LESS 10)
        message("FAIL \"${written}\": time ${changelog_time}, date ${changelog_date}, version "
                "${changelog_version}; expected ${instant}, ${day}, 1.2.3")
      endif()
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH instants count)
list(LENGTH zones zone_count)
math(EXPR cases "${count} * ${zone_count}")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${cases} trailers read wrong")
endif()
message("ok   ${count} instants at ${zone_count} offsets read back from a changelog trailer as date writes them")
