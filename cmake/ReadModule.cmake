# What the module checks (cmake/Check*.cmake, run with -P) share: the
# variables they are given, and a tool's reading of the built module.

# Fails unless each variable named was given (with -D).
function(require_defined)
  foreach(variable IN LISTS ARGN)
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "${variable} is not set")
    endif()
  endforeach()
endfunction()

# Sets `out` to what the command (a tool and its arguments, MODULE among
# them) writes; fails with the tool's own words when it cannot read MODULE.
function(read_module out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors
    RESULT_VARIABLE failed)
  if(failed)
    list(GET ARGN 0 tool)
    message(FATAL_ERROR "${tool} cannot read ${MODULE}: ${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()
