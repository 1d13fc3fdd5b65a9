# The release as debian/changelog's newest entry names it, the one place its
# version and date are written: read_newest_entry(CHANGELOG) sets, in the
# caller's scope, changelog_version (for project()), changelog_date
# (YYYY-MM-DD, for the manual page) and changelog_time (seconds since 1970,
# the one time stamp the release files carry where SOURCE_DATE_EPOCH does
# not give another).
function(read_newest_entry changelog)
  # The newest entry comes first: its heading names the version, its trailer
  # line ends with an RFC 5322 date:
  #  -- Name <address>  Tue, 22 Dec 2026 09:00:00 +0000
  file(STRINGS ${changelog} heading LIMIT_COUNT 1)
  if(NOT heading MATCHES "^array-scaling \\(([^)]+)\\) ")
    message(FATAL_ERROR "${changelog} does not begin with an array-scaling entry: ${heading}")
  endif()
  set(version ${CMAKE_MATCH_1})
  # project(VERSION) and the Windows version resource take three numbers.
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "The newest entry of ${changelog} is for ${version}, not a version of three numbers")
  endif()
  set(changelog_version ${version} PARENT_SCOPE)
  file(STRINGS ${changelog} trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES " ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "No date at the end of the newest entry of ${changelog}: ${trailer}")
  endif()
  math(EXPR day "${CMAKE_MATCH_1}")
  list(FIND months ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 1")
  set(year ${CMAKE_MATCH_3})
  math(EXPR seconds_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")

  foreach(part month day)
    if(${part} LESS 10)
      set(${part}_digits 0${${part}})
    else()
      set(${part}_digits ${${part}})
    endif()
  endforeach()
  set(changelog_date ${year}-${month_digits}-${day_digits} PARENT_SCOPE)

  # Days from 1970-01-01 to that date (years counted from March, so that the
  # leap day is the last of its year).
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR time "${days} * 86400 + ${seconds_of_day} - ${offset}")
  set(changelog_time ${time} PARENT_SCOPE)
endfunction()
