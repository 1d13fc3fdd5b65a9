# The version is project()'s, and debian/changelog's newest entry must name
# the same one; that entry's date is the release's. The manual page takes
# both from here (PROJECT_VERSION, release_date).
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
read_newest_entry(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
if(NOT changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is ${changelog_version}, the project is ${PROJECT_VERSION}: "
                      "add an entry for ${PROJECT_VERSION}, or change project(VERSION)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
set(release_date ${changelog_date})
