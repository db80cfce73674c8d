# Fails when the built DLL has work for a C runtime's start-up: a static
# constructor or destructor (a dynamic initialiser, a constructor or
# destructor attribute) or a pseudo-relocation. The module's library entry
# starts no such runtime, so none of it would ever run.
#   cmake -D NM=nm -D OBJDUMP=objdump -D MODULE=path -P CheckNoStartupWork.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ReadModule.cmake)
require_defined(NM OBJDUMP MODULE)

read_module(symbols ${NM} --defined-only ${MODULE})

function(symbol_address name out)
  if(NOT symbols MATCHES "(^|\n)([0-9a-f]+) [A-Za-z] ${name}(\n|$)")
    message(FATAL_ERROR "${MODULE} has no symbol ${name} (stripped?)")
  endif()
  set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

# The linker writes each list as -1, the entries, 0: an empty one is two
# pointers, all ones and then zero.
foreach(list CTOR DTOR)
  symbol_address(__${list}_LIST__ start)
  string(LENGTH "${start}" digits)
  math(EXPR pointer "${digits} / 2")
  math(EXPR stop "0x${start} + 2 * ${pointer}" OUTPUT_FORMAT HEXADECIMAL)
  execute_process(COMMAND ${OBJDUMP} -s --start-address=0x${start} --stop-address=${stop} ${MODULE}
    OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  # (objdump writes the address without its leading zeros.)
  string(REGEX REPLACE "^0+" "" shown "${start}")
  if(failed OR NOT dump MATCHES "\n *${shown} ([0-9a-f ]+)  ")
    message(FATAL_ERROR "${OBJDUMP} cannot read the ${list} list of ${MODULE}")
  endif()
  string(REPLACE " " "" words "${CMAKE_MATCH_1}")
  string(REPEAT "ff" ${pointer} all_ones)
  string(REPEAT "00" ${pointer} zero)
  if(NOT words STREQUAL "${all_ones}${zero}")
    message(FATAL_ERROR "${MODULE} has static ${list}s that nothing would run: "
      "its list starts ${words}")
  endif()
endforeach()

symbol_address(__RUNTIME_PSEUDO_RELOC_LIST__ relocations)
symbol_address(__RUNTIME_PSEUDO_RELOC_LIST_END__ relocations_end)
if(NOT relocations STREQUAL relocations_end)
  message(FATAL_ERROR "${MODULE} has pseudo-relocations that nothing would apply")
endif()
message(STATUS "${MODULE}: no static constructors or destructors, no pseudo-relocations")
