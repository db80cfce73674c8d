# The Windows suites: GoogleTest built from Debian's sources with the cross
# compiler, one test program per bitness, run under Wine by the toolchain's
# emulator. Tests are listed by the program itself at run time (no discovery
# at build time, which would start Wine on every build).
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own sources are not held to our warning flags.
target_compile_options(gtest PRIVATE -Wno-error)
target_compile_options(gtest_main PRIVATE -Wno-error)

# A host that ends with ExitProcess and counts the module's frees meanwhile;
# ProcessExit runs it.
add_executable(exit_free_host windows/exit_free_host.cpp windows/notice_driver.cpp)
target_include_directories(exit_free_host PRIVATE windows)
target_link_libraries(exit_free_host PRIVATE tovrel_host_support)
tovrel_static_runtime(exit_free_host)
set_target_properties(exit_free_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The suite, compiled once and linked twice: as a host of the system's ANSI
# code page, and as one whose manifest makes UTF-8 its ANSI code page.
add_library(tovrel_windows_suite OBJECT
  windows/notice_driver.cpp
  windows/abi_test.cpp
  windows/entry_points_test.cpp
  windows/notice_window_test.cpp
  windows/module_life_test.cpp
  windows/load_cycles_test.cpp
  windows/notice_copy_test.cpp
  windows/notice_title_test.cpp
  windows/message_layout_test.cpp
  windows/process_exit_test.cpp)
target_include_directories(tovrel_windows_suite PRIVATE windows ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tovrel_windows_suite PUBLIC tovrel_host_support tovrel_notices
  gtest_main version)
foreach(suite tovrel_windows_tests tovrel_windows_tests_utf8)
  add_executable(${suite})
  target_link_libraries(${suite} PRIVATE tovrel_windows_suite tovrel_heap)
  tovrel_static_runtime(${suite})
  # Beside the DLL and plugin-host.exe, where the tests look for them.
  set_target_properties(${suite} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(${suite} tovrel_plugin plugin-host exit_free_host)
endforeach()
target_sources(tovrel_windows_tests_utf8 PRIVATE windows/utf8_code_page.rc)
set_property(SOURCE windows/utf8_code_page.rc APPEND PROPERTY OBJECT_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/utf8_code_page.manifest)
add_test(NAME windows_suite COMMAND tovrel_windows_tests)
# The layout and the title again under a double-byte ANSI code page: Wine
# takes it from the locale (scripts/bootstrap generates ja_JP.UTF-8).
add_test(NAME message_layout_cp932 COMMAND tovrel_windows_tests
  --gtest_filter=MessageLayout.*:NoticeTitleTest.*)
set_tests_properties(message_layout_cp932 PROPERTIES
  ENVIRONMENT "LANG=ja_JP.UTF-8;LC_ALL=ja_JP.UTF-8;TOVREL_EXPECT_CODE_PAGE=932")
set_tests_properties(windows_suite PROPERTIES ENVIRONMENT "TOVREL_EXPECT_CODE_PAGE=1252")
# The layout and what the window shows, in a host whose ANSI code page is UTF-8.
add_test(NAME windows_suite_utf8 COMMAND tovrel_windows_tests_utf8
  --gtest_filter=MessageLayout.*:NoticeWindowTest.*:NoticeCopyTest.*:NoticeTitleTest.*)
set_tests_properties(windows_suite_utf8 PROPERTIES ENVIRONMENT "TOVREL_EXPECT_CODE_PAGE=65001")

# A virtual display for the suite (scripts/wine-display; none when the run
# has a DISPLAY), then a fresh Wine server on it (scripts/wine-server), whose
# services keep their connection to it: the server is stopped first.
add_test(NAME virtual_display_start COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-display start)
add_test(NAME virtual_display_stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-display stop)
set_tests_properties(virtual_display_start PROPERTIES FIXTURES_SETUP virtual_display LABELS wine
  TIMEOUT 60)
set_tests_properties(virtual_display_stop PROPERTIES FIXTURES_CLEANUP virtual_display LABELS wine
  TIMEOUT 60)
add_test(NAME wine_server_start COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-server start)
add_test(NAME wine_server_stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-server stop)
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine_server
  FIXTURES_REQUIRED virtual_display LABELS wine TIMEOUT 300)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine_server
  FIXTURES_REQUIRED virtual_display LABELS wine TIMEOUT 60)
set_tests_properties(windows_suite message_layout_cp932 windows_suite_utf8 PROPERTIES
  FIXTURES_REQUIRED "virtual_display;wine_server" LABELS "wine;slow" TIMEOUT 1200)
