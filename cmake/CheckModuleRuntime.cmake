# Fails when the built module defines anything of the C++ runtime's exception
# support, unwinder, thread library, static-initialisation guards or
# allocator, or (with READELF) needs any shared library but the C library.
# With PROGRAM on (a program of the module's, which may need other system
# libraries), only the C++ runtime's libraries are refused.
#   cmake -D NM=nm -D MODULE=path [-D READELF=readelf] [-D PROGRAM=ON] -P CheckModuleRuntime.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ReadModule.cmake)
require_defined(NM MODULE)

read_module(symbols ${NM} --defined-only ${MODULE})
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
list(LENGTH lines defined)
if(defined EQUAL 0)
  message(FATAL_ERROR "${MODULE} has no symbols to check (stripped?)")
endif()

# Names as the compiler writes them, after any leading underscores (32-bit
# Windows adds one of its own).
set(forbidden
  "Unwind_" "cxa_throw" "cxa_begin_catch" "cxa_allocate_exception" "gxx_personality"
  "register_frame_info" "deregister_frame_info" "pthread_" "cxa_guard_" "emutls"
  "Znw" "Zna" "ZdlPv" "ZdaPv" "ZSt9terminate")
list(JOIN forbidden "|" alternatives)
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(name MATCHES "^_*(${alternatives})")
    list(APPEND found "${name}")
  endif()
endforeach()
if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "${MODULE} carries the C++ runtime:\n  ${listed}")
endif()

if(DEFINED READELF)
  execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${READELF} cannot read ${MODULE}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" needed "${needed}")
  if(PROGRAM)
    list(FILTER needed INCLUDE REGEX "^lib(stdc\\+\\+|gcc_s)\\.so")
  else()
    list(FILTER needed EXCLUDE REGEX "^libc\\.so\\.[0-9]+$")
  endif()
  if(needed)
    message(FATAL_ERROR "${MODULE} needs more than the system's libraries: ${needed}")
  endif()
endif()
message(STATUS "${MODULE}: ${defined} symbols, none of the C++ runtime; needs only system libraries")
