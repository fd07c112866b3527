# Run after a test program is built (km_discover_tests with
# KM_TEST_PER_SUITE): lists its GoogleTest cases and writes KM_OUT, one CTest
# test per suite, named "<suite>.*", which runs the suite's cases in one
# process. Disabled cases and suites stay out, as in a run of the program.
#   cmake -D KM_SETUP=<setup> -D KM_PROGRAM=<program> -D KM_OUT=<file> -P KmSuiteTests.cmake
include(${KM_SETUP})

execute_process(COMMAND ${KM_EXECUTOR} ${KM_PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _result TIMEOUT 60)
if(NOT _result EQUAL 0)
  file(REMOVE ${KM_OUT})
  message(FATAL_ERROR "${KM_PROGRAM} --gtest_list_tests failed (${_result}):\n${_listing}\n${_errors}")
endif()

# Comments after names (a parameter's or type's value) may hold any text.
string(REGEX REPLACE "  +#[^\n]*" "" _listing "${_listing}")
string(REPLACE ";" "" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")

set(_suites "")
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ ].*)\\.$")
    set(_suite "${CMAKE_MATCH_1}")
    if(_suite MATCHES "(^|/)DISABLED_")
      set(_suite "")
    endif()
  elseif(_line MATCHES "^  ([^ ]+)$" AND NOT _suite STREQUAL "")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      string(MAKE_C_IDENTIFIER "${_suite}" _id)
      if(NOT DEFINED _count_${_id})
        list(APPEND _suites "${_suite}")
        set(_count_${_id} 0)
      endif()
      math(EXPR _count_${_id} "${_count_${_id}} + 1")
    endif()
  endif()
endforeach()
if(NOT _suites)
  message(FATAL_ERROR "${KM_PROGRAM} lists no test")
endif()

set(_text "")
foreach(_suite IN LISTS _suites)
  string(MAKE_C_IDENTIFIER "${_suite}" _id)
  math(EXPR _timeout "${KM_CASE_TIMEOUT} * ${_count_${_id}}")
  string(APPEND _text
    "add_test([==[${_suite}.*]==]${KM_EXECUTOR_TEXT} [==[${KM_PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n"
    "set_tests_properties([==[${_suite}.*]==] PROPERTIES TIMEOUT ${_timeout}${KM_PROPERTIES})\n")
endforeach()
file(WRITE ${KM_OUT} "${_text}")
