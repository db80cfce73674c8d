# One place owns the plug-in module's target properties: its file name, the
# exports, the calling convention's decorations and the runtime linkage.

# Windows programs and the module carry their C and C++ runtimes inside, so
# they need no runtime DLL beside them under Wine or on a user's machine.
function(tovrel_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()

# A version resource for a Windows binary; `extra` is appended to the
# resource script (the module's manifest, say).
function(tovrel_version_resource target description file_type extra)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(suffix .exe)
    else()
      set(suffix .dll)
    endif()
  endif()
  set(TOVREL_FILE_DESCRIPTION "${description}")
  set(TOVREL_FILE_NAME "${output_name}${suffix}")
  set(TOVREL_FILE_TYPE ${file_type})
  set(TOVREL_EXTRA_RESOURCES "${extra}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
endfunction()

# Code that goes into the module: no exceptions, no RTTI, so nothing of the
# C++ runtime's exception support is ever needed.
function(tovrel_module_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  # 32-bit Windows code unwinds with DWARF tables that only a registered
  # unwinder reads, and the module links none: the tables would be dead
  # weight. (64-bit Windows keeps its tables: the system unwinds with them.)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables)
  endif()
  # The DLLs are optimised for size: their code spends its time waiting for
  # a person, and they load into someone else's process.
  if(WIN32)
    target_compile_options(${target} PRIVATE -Os)
  endif()
endfunction()

# The plug-in module's properties, for a module library whose sources its
# folder lists: `exports` is the .def file (Windows) or the version script
# that names what it exports.
function(tovrel_plugin_module target exports)
  tovrel_module_code(${target})
  target_link_libraries(${target} PRIVATE tovrel_module_life tovrel_heap)
  # Linked as C: the C++ runtime is not even offered to the linker, so any
  # use of it (an allocator, an exception, a guard) fails the link.
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME tovrel_plugin
    LINKER_LANGUAGE C RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # The link map tells what the module is made of (scripts/bench).
  target_link_options(${target} PRIVATE
    -Wl,-Map=${CMAKE_BINARY_DIR}/tovrel_plugin.map)
  if(WIN32)
    target_sources(${target} PRIVATE ${exports})
    # The .def names the undecorated entry points; let the linker match them
    # to the stdcall symbols (ParseTag@12) on 32-bit. Unused sections of the
    # statically linked C runtime are dropped.
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup -Wl,--gc-sections
      -static -static-libgcc)
    # The loader enters through the module's own entry, which keeps the C
    # runtime's teardown away from a process that is ending (dll_main.cpp).
    # It starts none of the static runtime's machinery, so none is linked:
    # no start files, and no data imported without dllimport (the runtime's
    # relocator that would patch such references at load is gone with them).
    target_link_options(${target} PRIVATE -nostartfiles -Wl,--disable-auto-import)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_link_options(${target} PRIVATE -Wl,--entry,_TovrelLibraryEntry@12)
    else()
      target_link_options(${target} PRIVATE -Wl,--entry,TovrelLibraryEntry)
    endif()
    # Resource 2 is the manifest a DLL's own imports and activation context
    # use: it asks for version 6 of the common controls.
    tovrel_version_resource(${target} "Tovrel's Plug-in module" VFT_DLL
      "2 24 \"${PROJECT_SOURCE_DIR}/module/tovrel_plugin.manifest\"")
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${exports})
    # clang leaves its sanitizer runtime to the executable.
    if(NOT TOVREL_SANITIZE STREQUAL "fuzzer")
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports})
  endif()
endfunction()
