# What a user gets from an install, an archive or the Debian package, and
# where: the plug-in (with its Linux notice window beside it), the reference
# host, the host's declarations, the files that tell a host's build system
# where they are (CMake package, pkg-config), the import libraries of the
# Windows module, and the documents.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOVREL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tovrel-plugin)
if(WIN32)
  # Beside the programs, where Windows looks for DLLs.
  set(TOVREL_MODULE_DIR ${CMAKE_INSTALL_BINDIR})
else()
  # A folder of its own: the module finds its notice window beside it, and
  # a plug-in is not a library for the dynamic linker's search path.
  set(TOVREL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/tovrel-plugin)
endif()
set(TOVREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TovrelPlugin)
set(TOVREL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(TOVREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tovrel-plugin)

install(TARGETS tovrel_plugin LIBRARY DESTINATION ${TOVREL_MODULE_DIR}
  RUNTIME DESTINATION ${TOVREL_MODULE_DIR})
if(TARGET tovrel-notice)
  install(TARGETS tovrel-notice RUNTIME DESTINATION ${TOVREL_MODULE_DIR})
endif()
install(TARGETS plugin-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/plugin-host.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/module/tovrel_plugin.h ${PROJECT_SOURCE_DIR}/host/plugin_abi.h
  DESTINATION ${TOVREL_INCLUDE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TOVREL_DOC_DIR})
# Where the README's links point: the guide for hosts and the pictures.
install(FILES ${PROJECT_SOURCE_DIR}/docs/hosts.md DESTINATION ${TOVREL_DOC_DIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/gallery DESTINATION ${TOVREL_DOC_DIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/host.py ${PROJECT_SOURCE_DIR}/docs/examples/host.c
  ${PROJECT_SOURCE_DIR}/docs/examples/host.cpp ${PROJECT_SOURCE_DIR}/docs/examples/linked_host.c
  ${PROJECT_SOURCE_DIR}/docs/examples/CMakeLists.txt
  DESTINATION ${TOVREL_DOC_DIR}/examples)

# Import libraries, for Windows hosts that link the DLL instead of loading
# it: one for MinGW (libtovrel_plugin.dll.a) and one in the format of the
# other common toolchain (tovrel_plugin.lib), both made from a .def by
# Debian's tools. On 32-bit the header's stdcall declarations ask for
# decorated names (ParseTag@12); the module exports them undecorated.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(import_def ${PROJECT_SOURCE_DIR}/module/tovrel_plugin_x86.def)
    set(import_machine i386)
    set(kill_at -k)
  else()
    set(import_def ${PROJECT_SOURCE_DIR}/module/tovrel_plugin.def)
    set(import_machine i386:x86-64)
    set(kill_at "")
  endif()
  find_program(TOVREL_DLLTOOL ${TOVREL_MINGW_ARCH}-w64-mingw32-dlltool REQUIRED)
  find_program(TOVREL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(mingw_import libtovrel_plugin.dll.a)
  set(other_import tovrel_plugin.lib)
  # Made in the build folder under plain names: dlltool names its symbols
  # after the output's path, which would otherwise carry the build folder.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${mingw_import}
    COMMAND ${TOVREL_DLLTOOL} -m ${import_machine} ${kill_at} -d ${import_def}
            -D tovrel_plugin.dll -l ${mingw_import}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DEPENDS ${import_def} VERBATIM)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${other_import}
    COMMAND ${TOVREL_LLVM_DLLTOOL} -m ${import_machine} ${kill_at} -d ${import_def}
            -D tovrel_plugin.dll -l ${other_import}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DEPENDS ${import_def} VERBATIM)
  add_custom_target(tovrel_import_libraries ALL
    DEPENDS ${CMAKE_BINARY_DIR}/${mingw_import} ${CMAKE_BINARY_DIR}/${other_import})
  install(FILES ${CMAKE_BINARY_DIR}/${mingw_import} ${CMAKE_BINARY_DIR}/${other_import}
    DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The CMake package and the pkg-config file, both relocatable: they find
# the install from where they lie.
if(WIN32)
  set(TOVREL_FOR_WINDOWS ON)
  set(TOVREL_MODULE_FILE tovrel_plugin.dll)
else()
  set(TOVREL_FOR_WINDOWS OFF)
  set(TOVREL_MODULE_FILE tovrel_plugin.so)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TovrelPluginConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TovrelPluginConfig.cmake INSTALL_DESTINATION ${TOVREL_CMAKE_DIR}
  PATH_VARS TOVREL_INCLUDE_DIR TOVREL_MODULE_DIR CMAKE_INSTALL_LIBDIR)
# A 32-bit host project does not take the 64-bit package, nor the other way.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TovrelPluginConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TovrelPluginConfig.cmake
  ${CMAKE_BINARY_DIR}/TovrelPluginConfigVersion.cmake DESTINATION ${TOVREL_CMAKE_DIR})

file(RELATIVE_PATH TOVREL_PC_PREFIX /${TOVREL_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" TOVREL_PC_PREFIX "${TOVREL_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tovrel-plugin.pc.in
  ${CMAKE_BINARY_DIR}/tovrel-plugin.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tovrel-plugin.pc DESTINATION ${TOVREL_PKGCONFIG_DIR})
