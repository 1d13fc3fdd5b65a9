# The kernel sets built for this processor, widest first, as the one table
# (kernels/sets.hpp) lists them: the x86 sets where the compiler builds for
# x86, then the portable ones. Sets ARRAY_SCALING_KERNEL_SETS and, of them,
# ARRAY_SCALING_X86_KERNEL_SETS, and defines hold_kernels().
set(kernel_table ${CMAKE_CURRENT_SOURCE_DIR}/kernels/sets.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kernel_table})
file(STRINGS ${kernel_table} kernel_set_rows REGEX "^#define ARRAY_SCALING_(X86|PORTABLE)_SETS\\(SET\\) ")
set(ARRAY_SCALING_KERNEL_SETS)
set(ARRAY_SCALING_X86_KERNEL_SETS)
foreach(kind X86 PORTABLE)
  foreach(row IN LISTS kernel_set_rows)
    if(row MATCHES "^#define ARRAY_SCALING_${kind}_SETS\\(SET\\) (.*)$" AND (ARRAY_SCALING_X86 OR kind STREQUAL "PORTABLE"))
      string(REGEX MATCHALL "SET\\(([a-z0-9_]+)\\)" entries "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "SET\\(([a-z0-9_]+)\\)" "\\1" names "${entries}")
      list(APPEND ARRAY_SCALING_KERNEL_SETS ${names})
      if(kind STREQUAL "X86")
        set(ARRAY_SCALING_X86_KERNEL_SETS ${names})
      endif()
    endif()
  endforeach()
endforeach()
if(NOT ARRAY_SCALING_KERNEL_SETS)
  message(FATAL_ERROR "No kernel set read from ${kernel_table}")
endif()

# Holds target to the kernel set named set: a name that is none of them
# stops the configuration here rather than the program at its start.
function(hold_kernels target set)
  if(NOT set IN_LIST ARRAY_SCALING_KERNEL_SETS)
    list(JOIN ARRAY_SCALING_KERNEL_SETS ", " allowed)
    message(FATAL_ERROR "ARRAY_SCALING_KERNELS is \"${set}\": it must be empty or one of ${allowed}")
  endif()
  target_compile_definitions(${target} PRIVATE ARRAY_SCALING_KERNELS="${set}")
endfunction()
