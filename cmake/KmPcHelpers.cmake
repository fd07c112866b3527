# Build helpers of the PC program (Qt 5).
#
# Every package folder of pc/ is a static Qt library; headers and sources of
# the folder are picked up, moc runs through CMAKE_AUTOMOC. Includes name
# their folder relative to pc/ ("Source_Com/CComVariant.h"). A folder declares
# the pc/ folders it uses with DEPS, one way in the layer order of the README
# (scripts/check_includes.py reads the calls), and the controller folders or
# headers whose code it shares with CONTROLLER (TEST_CONTROLLER: for its test
# programs only).
#
# Tests of a folder form one program that runs offscreen, with TZ=UTC and a
# HOME of its own that the test main creates and removes (pc/testsupport).

set(KM_PC_QT_COMPONENTS Core Gui Widgets Network Xml XmlPatterns Script)

# The library name of a folder path below pc/: pc_<folder>, "/" becomes "_".
function(km_pc_folder_target out folder)
  string(REPLACE "/" "_" _id ${folder})
  set(${out} pc_${_id} PARENT_SCOPE)
endfunction()

# km_pc_library(<name> [MEMBERS <folders...>] LINKS <libs...>)
# Static library <name> of the *.h and *.cpp files of the current folder and
# of the MEMBERS folders (paths below pc/ whose files belong to this library).
function(km_pc_library name)
  cmake_parse_arguments(ARG "" "" "LINKS;MEMBERS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_member ${ARG_MEMBERS})
    file(GLOB _memberSrcs CONFIGURE_DEPENDS ${KM_PC_SOURCE_DIR}/${_member}/*.cpp ${KM_PC_SOURCE_DIR}/${_member}/*.h)
    list(APPEND _srcs ${_memberSrcs})
  endforeach()
  add_library(${name} STATIC ${_srcs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_options(${name} PRIVATE ${KM_WARNINGS})
  target_include_directories(${name} PUBLIC ${KM_PC_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads ${ARG_LINKS})
endfunction()

# km_pc_test_program(<name> [GUI] SOURCES <files...> INCLUDES <dirs...> LINKS <libs...>)
# The common test main runs a QCoreApplication, or a QApplication (offscreen)
# for programs marked GUI.
function(km_pc_test_program name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;INCLUDES;LINKS" ${ARGN})
  get_property(_main GLOBAL PROPERTY KM_PC_TEST_MAIN)
  add_executable(${name} ${ARG_SOURCES} ${_main})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_options(${name} PRIVATE ${KM_WARNINGS} ${KM_TEST_OPTIMIZATION})
  if(ARG_GUI)
    target_compile_definitions(${name} PRIVATE KM_PC_TEST_GUI=1)
  endif()
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES} ${KM_PC_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} Qt5::Widgets GTest::gmock GTest::gtest)
  km_test_unity(${name})
  km_test_environment(${name} QT_QPA_PLATFORM=offscreen TZ=UTC KM_TEST_TIME_SCALE=${KM_TEST_TIME_SCALE})
  km_discover_tests(${name} PROPERTIES TIMEOUT ${KM_TEST_TIMEOUT})
endfunction()

# km_pc_folder_tests(<name> [GUI] DIR <folder> LINKS <libs...>)
# tests/*.cpp, tests/*.h and tests/fakes/*.{cpp,h} of <folder> form the test
# program <name>; each test case is registered with CTest.
function(km_pc_folder_tests name)
  if(NOT KM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "DIR" "LINKS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${ARG_DIR}/tests/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  set(_gui)
  if(ARG_GUI)
    set(_gui GUI)
  endif()
  file(GLOB _more CONFIGURE_DEPENDS ${ARG_DIR}/tests/*.h
    ${ARG_DIR}/tests/fakes/*.cpp ${ARG_DIR}/tests/fakes/*.h)
  km_pc_test_program(${name} ${_gui} SOURCES ${_srcs} ${_more}
    INCLUDES ${ARG_DIR}/tests LINKS ${ARG_LINKS})
endfunction()

# km_pc_folder_bench(<name> DIR <folder> LINKS <libs...>)
# bench/*.cpp of <folder>, with the folder's tests/fakes/, form one program.
function(km_pc_folder_bench name)
  if(NOT KM_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${ARG_DIR}/bench/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  # Stand-ins for services that are not built yet serve the benchmarks too.
  file(GLOB _fakes CONFIGURE_DEPENDS ${ARG_DIR}/tests/fakes/*.cpp ${ARG_DIR}/tests/fakes/*.h)
  add_executable(${name} ${_srcs} ${_fakes})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_compile_options(${name} PRIVATE ${KM_WARNINGS})
  target_include_directories(${name} PRIVATE ${ARG_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark_main)
endfunction()

# km_pc_test_support(DEPS <folders...> [CONTROLLER <folders...>])
# Declares pc/testsupport, what every test program shares: the test main
# (PcTestMain.cpp) and test headers. Only test code includes it.
function(km_pc_test_support)
  set_property(GLOBAL PROPERTY KM_PC_TEST_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/PcTestMain.cpp)
endfunction()

# km_pc_folder(<name> [GUI] [DEPS <pc folders...>] [MEMBERS <folders...>]
#              [CONTROLLER <controller folders or headers...>]
#              [TEST_CONTROLLER <controller folders...>] [LINKS <libs...>])
# The library <name> (pc_<folder>) of the current folder with its tests (GUI:
# under a QApplication) and benchmarks, linked to the libraries of the DEPS
# folders and to LINKS.
function(km_pc_folder name)
  cmake_parse_arguments(ARG "GUI" "" "LINKS;DEPS;MEMBERS;CONTROLLER;TEST_CONTROLLER" ${ARGN})
  set(_deps)
  foreach(_dep ${ARG_DEPS})
    km_pc_folder_target(_depLib ${_dep})
    list(APPEND _deps ${_depLib})
  endforeach()
  km_pc_library(${name} MEMBERS ${ARG_MEMBERS} LINKS ${_deps} ${ARG_LINKS})
  set(_gui)
  if(ARG_GUI)
    set(_gui GUI)
  endif()
  km_pc_folder_tests(${name}_tests ${_gui} DIR ${CMAKE_CURRENT_SOURCE_DIR} LINKS ${name})
  km_pc_folder_bench(${name}_bench DIR ${CMAKE_CURRENT_SOURCE_DIR} LINKS ${name})
endfunction()

# km_pc_test_peer()
# Declares a folder that holds a simulated peer of the PC program (its own
# program and a library for the tests). Only test code includes its headers;
# it links no PC package.
function(km_pc_test_peer)
endfunction()

# km_pc_window_test(<target> [TIMEOUT <seconds>] [FULL_ALLOCATION_STACKS]):
# registers the window test program <target> with CTest under xvfb-run (a
# real X server, one screen of 1024x768), in the window tests' environment:
# the xcb platform, UTC, the screenshot folder, the leak checker's
# suppressions of the calling folder's tests/window/lsan.supp and the test
# time scale; a Qt warning fails the running test (KM_PC_WINDOW_TEST, see
# pc/testsupport/QtWarningExpectation.h). The limit is the tests' default, or the seconds given
# stretched by the time scale. Qt's GLX integration is switched off: the
# windows draw without OpenGL, and where Mesa's software driver is installed
# the integration loads it, and the block the driver keeps is reported as a
# leak from a module unloaded at the display's close, which no suppression
# can name. FULL_ALLOCATION_STACKS: allocations are
# unwound fully, for suppressions that name a Qt function below the
# allocation (Qt is built without frame pointers, so the fast unwinder stops
# at its first frame); it makes every allocation of the program several
# times slower, so only the programs whose suppressions need it ask for it.
# LAUNCHER: a command (with its arguments) that starts the program under
# the display (dbus-run-session for a private session bus).
function(km_pc_window_test target)
  cmake_parse_arguments(ARG "FULL_ALLOCATION_STACKS" "TIMEOUT" "LAUNCHER" ${ARGN})
  set(_timeout ${KM_TEST_TIMEOUT})
  if(ARG_TIMEOUT)
    km_test_timeout(_timeout ${ARG_TIMEOUT})
  endif()
  set(_lsan "suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/window/lsan.supp")
  if(ARG_FULL_ALLOCATION_STACKS)
    string(APPEND _lsan ":fast_unwind_on_malloc=0")
  endif()
  target_compile_definitions(${target} PRIVATE KM_PC_WINDOW_TEST=1)
  add_test(NAME ${target} COMMAND ${KM_XVFB_RUN} -a -s "-screen 0 1024x768x24" ${ARG_LAUNCHER} $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES TIMEOUT ${_timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_XCB_GL_INTEGRATION=none;TZ=UTC;KM_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots;LSAN_OPTIONS=${_lsan};KM_TEST_TIME_SCALE=${KM_TEST_TIME_SCALE};KM09_BOARD_SYNC=0;KM09_VERBOSE=1")
endfunction()

# km_missing_tool(<variable> <tool> <package> <what>): when find_program left
# <variable> without the program <tool>, the tests that need it (<what>) are
# not registered; a test "missing_<tool>" fails in their place, naming the
# package that provides it (scripts/setup.sh installs it), so that a suite
# run without the tool cannot pass.
function(km_missing_tool variable tool package what)
  if(${variable})
    return()
  endif()
  set(_text "${tool} was not found: ${what} are not built; install the package ${package} (scripts/setup.sh)")
  message(WARNING "${_text}")
  add_test(NAME missing_${tool} COMMAND ${CMAKE_COMMAND} "-DKM_MISSING_TOOL=${_text}"
    -P ${PROJECT_SOURCE_DIR}/cmake/KmMissingTool.cmake)
endfunction()
