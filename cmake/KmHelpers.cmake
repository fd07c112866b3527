# Shared build helpers.
#
# Every folder of controller/ is one static library, km_<folder> (a "/" in
# the folder's path becomes "_": adapter/tcp -> km_adapter_tcp), made of the
# folder's *.cpp and linked to the libraries of the folders it declares.
# A folder declares itself with one call in its CMakeLists.txt:
#
#   km_folder(DEPS <folders below it...> [LIBS <other libraries...>] [TESTONLY])
#
# scripts/check_includes.py reads these calls: a folder includes only the
# headers of its own and of the folders it declares (and theirs in turn).
# Tests (tests/*.cpp, tests/fakes/*.cpp) and benchmarks (bench/*.cpp) of the
# folder are picked up and linked to the folder's library alone (plus what
# TEST_LINKS names, such as the test support km_testsupport), so a test
# program links only the folders it tests.

include(${CMAKE_CURRENT_LIST_DIR}/KmTargetWalk.cmake)

set(KM_WARNINGS -Wall -Wextra)
option(KM_WERROR "Turn warnings of our code into errors" OFF)
if(KM_WERROR)
  list(APPEND KM_WARNINGS -Werror)
endif()
set(KM_CONTROLLER_DIR ${PROJECT_SOURCE_DIR}/controller)

# KM_TEST_OPTIMIZATION (-O0 unless set otherwise): test programs compile
# their own sources without optimisation, which takes about a third off their
# build time (most of it goes into optimising GoogleTest's expanded
# assertions); the code under test (the folders' libraries) and the
# benchmarks keep the build type's optimisation and its warnings. The
# developer's build and CI compile the tests alike and share the cache.
set(KM_TEST_OPTIMIZATION -O0 CACHE STRING "Optimisation flag of test program sources (empty: the build type's)")

# KM_TEST_UNITY_BATCH: a test program compiles its sources in batches of
# about this many files, each batch one compiler run that reads GoogleTest,
# GoogleMock and the headers under test once (a cold build spends most of its
# time on that, once per file otherwise); 0 or 1 compiles each file alone.
# A batch is a generated source that includes the files by their path below
# the checkout, so that a clone at another path shares the compiler cache.
# Files with compile definitions of their own (km_tool_definitions) or with a
# Qt object class (moc) are compiled alone. Names at file scope of one test
# file, in an anonymous namespace too, must not clash with those of the other
# test files of its program.
set(KM_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per compiler run (0 or 1: each file alone)")

# KM_UNITY_BATCH (8 unless set): the same for the code itself. Every library
# and program of the tree that is no test program (the folders' libraries,
# the firmwares, tools, benchmarks, fuzz programs, the PC packages, also ones
# added later) compiles its sources in batches of about this many files: each batch reads
# the standard library and our headers once, which is most of a cold
# build's time. Names at file scope of a source file, in an anonymous
# namespace too, must not clash with those of the other files of its library
# (give helpers names of their file's theme). Files with compile options or
# definitions of their own, generated files, files that include moc or uic
# output, files with a using-directive at file scope (it would reach into the
# files after them) and files marked SKIP_UNITY_BUILD_INCLUSION (see
# km_compile_alone) are compiled alone.
set(KM_UNITY_BATCH 8 CACHE STRING "Sources of a library or program per compiler run (0 or 1: each file alone)")

# km_compile_alone(<files...>): sources of the current folder whose
# operations a test or benchmark program replaces with its own (a fake or
# stand-in defines them, and the program links the folder's library for the
# rest). Each compiles alone, so that such a program never takes in a batch
# that brings the replaced definitions along.
# Mark exactly the files that define a replaced operation (and those that
# another library also compiles): the folder's other files still compile in
# batches. Such a file is found by the symbols a program's own objects define
# that a member of a library it links defines too (nm), or by the linker's
# report of why it takes a member in (lld: --why-extract=<file>); a link
# that fails with a duplicate definition names it as well.
# km_compile_alone(FOLDER): every source of the current folder.
function(km_compile_alone)
  set(_files ${ARGN})
  if(_files STREQUAL "FOLDER")
    file(GLOB _files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  set_source_files_properties(${_files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# km_test_unity(<target>): batches the target's sources once the whole tree is
# configured (after km_tool_definitions have been set anywhere).
function(km_test_unity name)
  set_property(TARGET ${name} PROPERTY KM_UNITY_DONE ON)
  if(KM_TEST_UNITY_BATCH GREATER 1)
    # a deferred call reads its variables when it runs: the name goes in as text
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _km_unity_batches [[${name}]] [[${KM_TEST_UNITY_BATCH}]] Q_OBJECT)")
  endif()
endfunction()

# Batches the sources of every other library and program of the tree (see
# KM_UNITY_BATCH) once the whole tree is configured.
function(km_unity_everything)
  if(KM_UNITY_BATCH GREATER 1)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL km_each_target ${PROJECT_SOURCE_DIR} _km_unity_target)
  endif()
endfunction()

function(_km_unity_target target)
  get_target_property(_type ${target} TYPE)
  get_target_property(_done ${target} KM_UNITY_DONE)
  # test programs batch their sources by KM_TEST_UNITY_BATCH or not at all
  if(_type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" AND NOT _done AND NOT target MATCHES "_tests$")
    _km_unity_batches(${target} ${KM_UNITY_BATCH}
      "Q_OBJECT|Q_GADGET|#include [\"<](ui_|moc_)|#include [\"<][^\">]*[.]moc[\">]|^using namespace")
  endif()
endfunction()

# _km_unity_batches(<target> <files per batch> <regex>)
# Files with a line that matches <regex> (Qt code moc or uic must see) are
# compiled alone.
function(_km_unity_batches name batch alone)
  get_target_property(_test ${name} KM_UNITY_DONE)
  set(_what "the sources")
  if(_test)
    set(_what "the test sources")
  endif()
  get_target_property(_srcs ${name} SOURCES)
  get_target_property(_dir ${name} SOURCE_DIR)
  get_target_property(_bin ${name} BINARY_DIR)
  set(_files)
  foreach(_src ${_srcs})
    if(_src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_dir})
    if(NOT _abs MATCHES "\\.cpp$")
      continue()
    endif()
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    if(_rel MATCHES "^\\.\\./" OR NOT EXISTS ${_abs})
      continue()  # generated or outside the checkout
    endif()
    set(_own)
    foreach(_prop COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED
        SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(_value ${_abs} TARGET_DIRECTORY ${name} ${_prop})
      if(_value)
        set(_own ON)
      endif()
    endforeach()
    if(_own)
      continue()
    endif()
    file(STRINGS ${_abs} _qt REGEX "${alone}")
    if(_qt)
      continue()
    endif()
    list(APPEND _files ${_abs})
  endforeach()
  list(LENGTH _files _count)
  if(_count LESS 2)
    return()
  endif()
  math(EXPR _batches "(${_count} + ${batch} - 1) / ${batch}")
  set(_batchFiles)
  math(EXPR _last "${_batches} - 1")
  foreach(_b RANGE ${_last})
    math(EXPR _from "${_b} * ${_count} / ${_batches}")
    math(EXPR _to "(${_b} + 1) * ${_count} / ${_batches}")
    set(_content "// generated: ${_what} of ${name} compiled in one run\n")
    while(_from LESS _to)
      list(GET _files ${_from} _abs)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
      string(APPEND _content "#include \"${_rel}\"\n")
      math(EXPR _from "${_from} + 1")
    endwhile()
    set(_batchFile ${_bin}/${name}_batches/batch${_b}.cpp)
    file(CONFIGURE OUTPUT ${_batchFile} CONTENT "${_content}")
    list(APPEND _batchFiles ${_batchFile})
  endforeach()
  # GCC's -Wsubobject-linkage warns of a type from an anonymous namespace
  # inside a header, where it has a copy in each file that includes it; the
  # source files a batch includes are no headers (each is compiled once), so
  # it is off there (clang has no such warning, and warns of the flag).
  set(_batchOptions)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(_batchOptions -Wno-subobject-linkage)
  endif()
  set_source_files_properties(${_batchFiles} TARGET_DIRECTORY ${name} PROPERTIES
    INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS "${_batchOptions}"
    SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  # the batched files leave the target's sources (another target may still
  # compile one of them alone)
  set(_left)
  foreach(_src ${_srcs})
    if(_src MATCHES "^\\$<")
      list(APPEND _left ${_src})
      continue()
    endif()
    get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_dir})
    if(NOT _abs IN_LIST _files)
      list(APPEND _left ${_abs})
    endif()
  endforeach()
  set_property(TARGET ${name} PROPERTY SOURCES ${_left} ${_batchFiles})
endfunction()

# The library name of a folder path below controller/.
function(km_folder_target out folder)
  string(REPLACE "/" "_" _id ${folder})
  set(${out} km_${_id} PARENT_SCOPE)
endfunction()

# km_folder([DEPS <folders...>] [LIBS <libraries...>] [TEST_LINKS <libraries...>]
#           [EXCLUDE <file names...>] [DEFINES <definitions...>] [TESTONLY] [NOTESTS])
# The library of the current folder, its tests and benchmarks. *_main.cpp
# files (program entries) and the EXCLUDE files are left to the folder's own
# CMake. DEFINES: compile definitions that travel with the library. TESTONLY:
# a library for test programs only (testsupport). NOTESTS: the folder's own
# CMake builds its tests and benchmarks.
function(km_folder)
  cmake_parse_arguments(ARG "TESTONLY;NOTESTS" "" "DEPS;LIBS;TEST_LINKS;EXCLUDE;DEFINES" ${ARGN})
  file(RELATIVE_PATH _folder ${KM_CONTROLLER_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  km_folder_target(_lib ${_folder})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX ".*_main\\.cpp$")
  foreach(_ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  if(NOT _srcs)
    set(_srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${_lib} STATIC ${_srcs})
  target_compile_options(${_lib} PRIVATE ${KM_WARNINGS})
  target_include_directories(${_lib} PUBLIC ${KM_CONTROLLER_DIR})
  set(_deps)
  foreach(_dep ${ARG_DEPS})
    km_folder_target(_depLib ${_dep})
    list(APPEND _deps ${_depLib})
  endforeach()
  target_link_libraries(${_lib} PUBLIC Threads::Threads ${_deps} ${ARG_LIBS})
  if(ARG_DEFINES)
    target_compile_definitions(${_lib} PUBLIC ${ARG_DEFINES})
  endif()
  if(NOT ARG_TESTONLY)
    set_property(GLOBAL APPEND PROPERTY KM_FOLDER_LIBS ${_lib})
  endif()
  if(ARG_NOTESTS)
    return()
  endif()
  string(REPLACE "/" "_" _id ${_folder})
  set(_testLinks ${_lib} ${ARG_TEST_LINKS})
  km_folder_tests(${_id}_tests DIR ${CMAKE_CURRENT_SOURCE_DIR} LINKS ${_testLinks})
  km_folder_bench(${_id}_bench DIR ${CMAKE_CURRENT_SOURCE_DIR} LINKS ${_testLinks})
endfunction()

# Where test and benchmark programs go: build/controller unless the folder's
# CMake says otherwise (the firmwares keep their tests beside their program).
set(KM_PROGRAM_DIR ${CMAKE_BINARY_DIR}/controller)

# km_test_environment(<target> <VAR=value>...)
# Every test case of <target> runs with these variables. gtest_discover_tests
# keeps only the first entry of a list-valued ENVIRONMENT property, so the
# program is started through env(1) instead: its launcher is the target's
# CROSSCOMPILING_EMULATOR, which the discovery and every discovered test use.
# Every test program also gets KM09_BOARD_SYNC=0: the boards its tests run
# (in the program or as firmware processes, which inherit it) leave out the
# host's fsync and sync (sim/SimBoard.h), whose time on a busy host disk is
# no part of what any test checks; and KM09_VERBOSE=1: the firmware's
# developer output (base/DeveloperOutput.h), which tests read, is on.
function(km_test_environment target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR /usr/bin/env KM09_BOARD_SYNC=0 KM09_VERBOSE=1 ${ARGN})
endfunction()

# KM_TEST_PER_SUITE: CTest runs each test case in a process of its own
# (OFF), or each test suite of a program, all its cases one after the other
# in one process (ON). A sanitizer build spends most of a short test's CPU
# time on the start and end of its process (the leak check at the exit alone
# scans the sanitizer's megabytes of tables), so CI's sanitizer trees run
# suites; the plain tree keeps a process per case, so that a case that leans
# on what another left behind still shows there.
option(KM_TEST_PER_SUITE "Register each test suite, not each test case, with CTest" OFF)

# km_discover_tests(<target> [PROPERTIES <name> <value>...])
# Registers the GoogleTest cases (or suites, see KM_TEST_PER_SUITE) of
# <target> with CTest once it is built; the target's CROSSCOMPILING_EMULATOR
# (km_test_environment) starts each. A suite's TIMEOUT is the given one
# times its number of cases.
function(km_discover_tests target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  if(NOT KM_TEST_PER_SUITE)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
    return()
  endif()
  set(_timeout 1500)
  set(_props "")
  set(_rest ${ARG_PROPERTIES})
  while(_rest)
    list(POP_FRONT _rest _key _value)
    if(_key STREQUAL "TIMEOUT")
      set(_timeout ${_value})
    else()
      string(APPEND _props " ${_key} [==[${_value}]==]")
    endif()
  endwhile()
  get_property(_executor TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(_executorText "")
  foreach(_arg IN LISTS _executor)
    string(APPEND _executorText " [==[${_arg}]==]")
  endforeach()
  file(WRITE ${_base}_suites_setup.cmake
    "set(KM_EXECUTOR [==[${_executor}]==])\n"
    "set(KM_EXECUTOR_TEXT [===[${_executorText}]===])\n"
    "set(KM_CASE_TIMEOUT ${_timeout})\n"
    "set(KM_PROPERTIES [===[${_props}]===])\n")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D KM_SETUP=${_base}_suites_setup.cmake -D KM_PROGRAM=$<TARGET_FILE:${target}>
            -D KM_OUT=${_base}_suites.cmake -P ${PROJECT_SOURCE_DIR}/cmake/KmSuiteTests.cmake
    VERBATIM)
  # ctest reads the suites once the program has listed them; a program not
  # built (a tree built for some targets only) stands as <target>_NOT_BUILT.
  file(WRITE ${_base}_suites_include.cmake
    "if(EXISTS [==[${_base}_suites.cmake]==])\n"
    "  include([==[${_base}_suites.cmake]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_base}_suites_include.cmake)
endfunction()

# km_test_program(<name> SOURCES <files...> INCLUDES <dirs...> LINKS <libs...>)
# One GoogleTest program; each test case is registered with CTest.
function(km_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KM_PROGRAM_DIR})
  target_compile_options(${name} PRIVATE ${KM_WARNINGS} ${KM_TEST_OPTIMIZATION})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  km_test_unity(${name})
  km_test_environment(${name} QT_QPA_PLATFORM=offscreen KM_TEST_TIME_SCALE=${KM_TEST_TIME_SCALE})
  km_discover_tests(${name} PROPERTIES TIMEOUT ${KM_TEST_TIMEOUT})
endfunction()

# km_folder_tests(<name> DIR <folder> LINKS <libs...>)
# Builds tests/*.cpp and tests/fakes/*.cpp (stand-ins for services of other
# subsystems) of <folder> into one test program <name> and registers each
# test case with CTest.
#
# A subfolder tests/<part>/ holds the tests of a unit that links a real
# service for which tests/fakes/ has a stand-in: its tests/<part>/*.cpp and
# tests/<part>/fakes/*.cpp form a program of their own, <name> with <part>
# put before the ending "_tests" (system_tests, logging: system_logging_tests),
# with tests/<part>/ and tests/ on the include path.
function(km_folder_tests name)
  if(NOT KM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${ARG_DIR}/tests/*.cpp)
  if(_srcs)
    file(GLOB _fakes CONFIGURE_DEPENDS ${ARG_DIR}/tests/fakes/*.cpp)
    km_test_program(${name} SOURCES ${_srcs} ${_fakes} INCLUDES ${ARG_DIR}/tests LINKS ${ARG_LINKS})
  endif()

  file(GLOB _parts LIST_DIRECTORIES true CONFIGURE_DEPENDS ${ARG_DIR}/tests/*)
  string(REGEX REPLACE "_tests$" "" _base ${name})
  foreach(_part ${_parts})
    get_filename_component(_partName ${_part} NAME)
    if(NOT IS_DIRECTORY ${_part} OR _partName STREQUAL "fakes")
      continue()
    endif()
    file(GLOB _partSrcs CONFIGURE_DEPENDS ${_part}/*.cpp ${_part}/fakes/*.cpp)
    if(_partSrcs)
      km_test_program(${_base}_${_partName}_tests SOURCES ${_partSrcs}
        INCLUDES ${_part} ${ARG_DIR}/tests LINKS ${ARG_LINKS})
    endif()
  endforeach()
endfunction()

# km_folder_bench(<name> DIR <folder> LINKS <libs...>)
# Builds bench/*.cpp of <folder> into one benchmark program.
function(km_folder_bench name)
  if(NOT KM_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${ARG_DIR}/bench/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KM_PROGRAM_DIR})
  target_compile_options(${name} PRIVATE ${KM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark_main)
endfunction()

# km_tool_definitions(<target> <macro> <tool target> [<macro> <tool target>...])
# Defines each macro as the path of its tool program (a quoted string) for
# the sources of <target> that use it, themselves or through a header beside
# them, and builds the tool first. The path is absolute: on every source of
# the program it would keep the compiler cache from serving a clone of the
# tree at another path.
function(km_tool_definitions target)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_pairs ${ARGN})
  while(_pairs)
    list(POP_FRONT _pairs _macro _tool)
    set(_users)
    foreach(_src ${_srcs})
      get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${_dir})
      get_filename_component(_srcDir ${_abs} DIRECTORY)
      file(READ ${_abs} _text)
      string(FIND "${_text}" "${_macro}" _at)
      if(_at LESS 0)
        file(GLOB _headers ${_srcDir}/*.h)
        foreach(_header ${_headers})
          file(READ ${_header} _headerText)
          get_filename_component(_headerName ${_header} NAME)
          string(FIND "${_headerText}" "${_macro}" _inHeader)
          string(FIND "${_text}" "${_headerName}\"" _included)
          if(_inHeader GREATER -1 AND _included GREATER -1)
            set(_at 0)
          endif()
        endforeach()
      endif()
      if(_at GREATER -1)
        list(APPEND _users ${_abs})
      endif()
    endforeach()
    if(_users)
      set_property(SOURCE ${_users} TARGET_DIRECTORY ${target} APPEND PROPERTY
        COMPILE_DEFINITIONS "${_macro}=\"$<TARGET_FILE:${_tool}>\"")
    endif()
    add_dependencies(${target} ${_tool})
  endwhile()
endfunction()

# The fuzz programs compile the code they fuzz under AddressSanitizer and
# UBSan themselves. A tree built with KM_SANITIZE=address has those flags on
# every object already, so there they link the folders' libraries instead of
# compiling the same sources again (not with clang, where the fuzzed code
# also carries libFuzzer's coverage instrumentation).
set(KM_FUZZ_LINKS_LIBRARIES OFF)
if(KM_SANITIZE STREQUAL "address" AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KM_FUZZ_LINKS_LIBRARIES ON)
endif()

km_unity_everything()
