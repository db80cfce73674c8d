# Installs a build into a fresh prefix, moves it elsewhere (an install is
# relocatable), and checks what a user of it gets: the files in their
# places, headers that a C and a C++ host compile against on their own and,
# with RUN given, host projects outside the tree that find the install
# through its CMake package and through pkg-config, built, linked and run on
# the installed module.
#   cmake -D BUILD=dir -D PREFIX=dir -D C_COMPILER=cc -D CXX_COMPILER=c++
#         -D SOURCES=dir -D EXPECTED="bin/a;lib/b"
#         [-D RUN="runner;args" -D EXAMPLES=dir -D MODULE=lib/tovrel-plugin/tovrel_plugin.so
#          -D TOOLCHAIN=file -D PYTHON=python3
#          -D MSVC_ARCH=i686|x86_64 -D CLANG=clang -D LLD_LINK=lld-link -D LLVM_DLLTOOL=llvm-dlltool]
#         -P CheckInstall.cmake
set(staged "${PREFIX}/staged")
set(moved "${PREFIX}/moved")
set(work "${PREFIX}/work")
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${staged}"
  RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
file(RENAME "${staged}" "${moved}")
foreach(file IN LISTS EXPECTED)
  if(NOT EXISTS "${moved}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
file(MAKE_DIRECTORY "${work}")
foreach(check "${C_COMPILER};-std=c99;${SOURCES}/c_host.c"
              "${CXX_COMPILER};-std=c++17;${SOURCES}/cpp_host.cpp")
  list(POP_FRONT check compiler standard source)
  execute_process(
    COMMAND ${compiler} ${standard} -Wall -Wextra -pedantic -Werror
            -I "${moved}/include/tovrel-plugin" -c "${source}" -o "${work}/host.o"
    RESULT_VARIABLE failed ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${source} does not compile against the installed headers:\n${errors}")
  endif()
endforeach()
if(NOT RUN)
  message(STATUS "installed: ${EXPECTED}; the headers serve a C and a C++ host")
  return()
endif()

function(must_succeed what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${what} failed (${failed}):\n${output}")
  endif()
endfunction()

# Runs a host on the installed module and checks the answers it prints, as
# the C hosts print them or (python) as the Python host does.
set(c_answers "ParseTag -> 1, \"test\"" "ParseCommand -> 1, \"\"")
set(python_answers "ParseTag -> (True, b'test')" "ParseCommand -> (True, b'')")
function(run_host what style)
  execute_process(COMMAND ${RUN} ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output
    ERROR_VARIABLE errors TIMEOUT 180)
  string(REPLACE "\r" "" output "${output}")
  if(failed)
    message(FATAL_ERROR "${what} failed (${failed}):\n${output}\n${errors}")
  endif()
  foreach(answer IN LISTS ${style}_answers)
    string(FIND "${output}" "${answer}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what} did not print ${answer}:\n${output}\n${errors}")
    endif()
  endforeach()
  message(STATUS "${what}: ok")
endfunction()

# A host project found through the CMake package.
set(toolchain_option "")
if(TOOLCHAIN)
  set(toolchain_option "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
must_succeed("configuring the host project" ${CMAKE_COMMAND} -S "${EXAMPLES}"
  -B "${work}/cmake-host" -DCMAKE_PREFIX_PATH=${moved} -DCMAKE_BUILD_TYPE=Release
  ${toolchain_option})
must_succeed("building the host project" ${CMAKE_COMMAND} --build "${work}/cmake-host")
get_filename_component(module_name "${MODULE}" NAME)
get_filename_component(suffix "${MODULE}" LAST_EXT)
if(suffix STREQUAL ".dll")
  set(exe .exe)
endif()
# The module copied beside the program by the package's helper.
run_host("the C host (CMake package)" c "${work}/cmake-host/host${exe}"
  "${work}/cmake-host/${module_name}")
run_host("the C++ host (CMake package)" c "${work}/cmake-host/host_cpp${exe}" "${moved}/${MODULE}")
if(exe)
  run_host("the host linked with the import library" c "${work}/cmake-host/linked_host${exe}")
endif()

# A host of the other common Windows toolchain's kind, linked with the
# installed tovrel_plugin.lib; the few system functions it calls come from
# an import library made here the same way.
if(MSVC_ARCH)
  set(msvc "${work}/msvc-host")
  file(MAKE_DIRECTORY "${msvc}")
  file(COPY "${moved}/${MODULE}" DESTINATION "${msvc}")
  if(MSVC_ARCH STREQUAL "i686")
    set(machine i386)
    set(kernel32_exports "GetStdHandle@4\n  WriteFile@20\n  ExitProcess@4")
    set(kill_at -k)
  else()
    set(machine i386:x86-64)
    set(kernel32_exports "GetStdHandle\n  WriteFile\n  ExitProcess")
    set(kill_at "")
  endif()
  file(WRITE "${msvc}/kernel32.def" "LIBRARY kernel32.dll\nEXPORTS\n  ${kernel32_exports}\n")
  must_succeed("making kernel32.lib" ${LLVM_DLLTOOL} -m ${machine} ${kill_at}
    -d "${msvc}/kernel32.def" -l "${msvc}/kernel32.lib")
  must_succeed("compiling the host for ${MSVC_ARCH}-pc-windows-msvc" ${CLANG}
    --target=${MSVC_ARCH}-pc-windows-msvc -ffreestanding -O1 -Wall -Werror
    -I "${moved}/include/tovrel-plugin" -c "${SOURCES}/msvc_host.c" -o "${msvc}/host.obj")
  must_succeed("linking the host with tovrel_plugin.lib" ${LLD_LINK} /nologo /entry:start
    /subsystem:console /nodefaultlib "/out:${msvc}/host.exe" "${msvc}/host.obj"
    "${moved}/lib/tovrel_plugin.lib" "${msvc}/kernel32.lib")
  run_host("the host linked with tovrel_plugin.lib by lld-link" c "${msvc}/host.exe")
endif()

# A host built with the flags and the module's place from pkg-config.
set(ENV{PKG_CONFIG_LIBDIR} "${moved}/lib/pkgconfig")
execute_process(COMMAND pkg-config --cflags tovrel-plugin OUTPUT_VARIABLE cflags
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND pkg-config --variable=module tovrel-plugin OUTPUT_VARIABLE module
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
if(exe)
  set(link_options -static)
else()
  set(link_options -ldl)
endif()
must_succeed("building a host with pkg-config's flags" ${C_COMPILER} -std=c99 -Wall -Werror
  ${cflags} "${EXAMPLES}/host.c" -o "${work}/pc-host${exe}" ${link_options})
run_host("the C host (pkg-config)" c "${work}/pc-host${exe}" "${module}")

if(PYTHON)
  run_host("the Python host" python ${PYTHON} "${moved}/share/doc/tovrel-plugin/examples/host.py"
    "${moved}/${MODULE}")
endif()
