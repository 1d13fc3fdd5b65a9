# The version is project()'s alone. The newest debian/changelog entry must
# name the same one, and its date is the release's: the manual page takes
# both from here.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^array-scaling \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not begin with an array-scaling entry: ${changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}: "
                      "add an entry for ${PROJECT_VERSION}, or change project(VERSION)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)

# That entry's date, as YYYY-MM-DD, from its trailer:
#  -- Name <address>  Tue, 22 Dec 2026 09:00:00 +0000
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog changelog_trailers REGEX "^ -- ")
list(GET changelog_trailers 0 changelog_trailer)
if(NOT changelog_trailer MATCHES " ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) [0-9:]+ [-+][0-9]+$")
  message(FATAL_ERROR "No date at the end of debian/changelog's newest entry: ${changelog_trailer}")
endif()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
math(EXPR day "${CMAKE_MATCH_1}")
set(release_date ${CMAKE_MATCH_3}-)
foreach(part month day)
  if(${part} LESS 10)
    string(APPEND release_date 0)
  endif()
  string(APPEND release_date ${${part}})
  if(part STREQUAL "month")
    string(APPEND release_date -)
  endif()
endforeach()
