# Fails when the built module registers anything to run at process exit: an
# exit-time destructor of a namespace-scope object, or any other function
# handed to atexit. The C runtime runs such a list when the process ends,
# whatever the module's own unload step decides (on Windows, at process
# detach, even when the process is ending).
#   ELF:  cmake -D NM=nm -D MODULE=path -P CheckExitDestructors.cmake
#   PE:   cmake -D OBJDUMP=objdump -D MODULE=path -P CheckExitDestructors.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ReadModule.cmake)
require_defined(MODULE)

if(DEFINED NM)
  # A shared object registers through the C library: __cxa_atexit (which
  # atexit also comes down to), at_quick_exit, or the thread-exit variant.
  read_module(symbols ${NM} -D --undefined-only ${MODULE})
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    string(REGEX REPLACE "@.*$" "" name "${name}")
    if(name MATCHES "^(__cxa_atexit|atexit|at_quick_exit|__cxa_thread_atexit|__cxa_thread_atexit_impl|on_exit)$")
      list(APPEND found "${name}")
    endif()
  endforeach()
  if(NOT lines)
    message(FATAL_ERROR "${MODULE} imports nothing (not a shared object?)")
  endif()
  if(found)
    list(JOIN found ", " listed)
    message(FATAL_ERROR "${MODULE} registers functions to run at exit: it imports ${listed}")
  endif()
  message(STATUS "${MODULE}: imports nothing that registers a function to run at exit")
  return()
endif()

if(NOT DEFINED OBJDUMP)
  message(FATAL_ERROR "NM (ELF) or OBJDUMP (PE) must be set")
endif()
# A DLL carries its C runtime's atexit inside; what matters is who calls it.
# The compiler puts a translation unit's dynamic initialisation, exit-time
# destructor registrations included, into its _GLOBAL__sub_I_ function.
read_module(listing ${OBJDUMP} -d --no-show-raw-insn ${MODULE})
if(NOT listing MATCHES "<_?ParseTag(@[0-9]+)?>:")
  message(FATAL_ERROR "${MODULE} has no function names to check (stripped?)")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(function "")
set(found "")
set(initialisers 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <([^>]+)>:$")
    set(function "${CMAKE_MATCH_1}")
    if(function MATCHES "^_?_GLOBAL__sub_I_")
      math(EXPR initialisers "${initialisers} + 1")
    endif()
  elseif(function MATCHES "^_?_GLOBAL__sub_I_|static_initialization_and_destruction")
    if(line MATCHES "(call|jmp)[a-z]*[ \t]+.*<_*(atexit|onexit|cxa_atexit|register_onexit_function)[@>+]")
      list(APPEND found "${function}")
    endif()
  endif()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found ", " listed)
  message(FATAL_ERROR "${MODULE} registers exit-time destructors from: ${listed}")
endif()
message(STATUS "${MODULE}: ${initialisers} static initialisers, none registers a function to run at exit")
