# Shared build helpers.
#
# Every folder of the controller platform is an object library; the objects
# of all folders form the static library km_platform, so the subsystems may
# call each other freely. Sources, tests and benchmarks are picked up from
# the folder, so a new unit only needs its files.

set(KM_WARNINGS -Wall -Wextra)

# km_object_library(<name> [LINKS <libs...>])
# Collects *.cpp of the current folder into object library <name>.
function(km_object_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    set(_srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} OBJECT ${_srcs})
  target_compile_options(${name} PRIVATE ${KM_WARNINGS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads ${ARG_LINKS})
endfunction()

# km_test_program(<name> SOURCES <files...> INCLUDES <dirs...> LINKS <libs...>)
# One GoogleTest program; each test case is registered with CTest.
function(km_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KM_WARNINGS})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
  if(NOT _srcs)
    return()
  endif()
  file(GLOB _fakes CONFIGURE_DEPENDS ${ARG_DIR}/tests/fakes/*.cpp)
  km_test_program(${name} SOURCES ${_srcs} ${_fakes} INCLUDES ${ARG_DIR}/tests LINKS ${ARG_LINKS})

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
  target_compile_options(${name} PRIVATE ${KM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark_main)
endfunction()
