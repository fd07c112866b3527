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

# km_folder_tests(<name> DIR <folder> [TESTS <subfolder>] LINKS <libs...>)
# Builds tests/*.cpp and tests/fakes/*.cpp (stand-ins for services of other
# subsystems) of <folder> into one test program <name> and registers each
# test case with CTest. TESTS names another subfolder than "tests", for a
# second program of a folder whose tests need other stand-ins.
function(km_folder_tests name)
  if(NOT KM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR;TESTS" "LINKS" ${ARGN})
  if(NOT ARG_TESTS)
    set(ARG_TESTS tests)
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${ARG_DIR}/${ARG_TESTS}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  file(GLOB _fakes CONFIGURE_DEPENDS ${ARG_DIR}/${ARG_TESTS}/fakes/*.cpp)
  add_executable(${name} ${_srcs} ${_fakes})
  target_compile_options(${name} PRIVATE ${KM_WARNINGS})
  target_include_directories(${name} PRIVATE ${ARG_DIR}/${ARG_TESTS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
