# Installs a build into a fresh prefix and checks what a user of it gets:
# the files in their places, and headers that a C host and a C++ host
# compile against on their own.
#   cmake -D BUILD=dir -D PREFIX=dir -D C_COMPILER=cc -D CXX_COMPILER=c++
#         -D SOURCES=dir -D EXPECTED="bin/a;lib/b" -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file IN LISTS EXPECTED)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
foreach(check "${C_COMPILER};-std=c99;${SOURCES}/c_host.c"
              "${CXX_COMPILER};-std=c++17;${SOURCES}/cpp_host.cpp")
  list(POP_FRONT check compiler standard source)
  execute_process(
    COMMAND ${compiler} ${standard} -Wall -Wextra -pedantic -Werror -I "${PREFIX}/include"
            -c "${source}" -o "${PREFIX}/host.o"
    RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${source} does not compile against the installed headers:\n${errors}")
  endif()
endforeach()
file(REMOVE "${PREFIX}/host.o")
message(STATUS "installed: ${EXPECTED}; the headers serve a C and a C++ host")
