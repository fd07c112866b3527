# Precompiled headers.
#
# A cold build spends about half of a compiler run in the front end, most of
# it reading the same headers: the standard library, GoogleTest and
# GoogleMock, Google Benchmark, Qt. With KM_PRECOMPILED_HEADERS on, every
# library and program of the tree (also ones added later) compiles its C++
# sources with one of a few precompiled header sets, chosen by what it links:
#
#   std     the standard headers our code includes most
#   gtest   std, GoogleTest and GoogleMock where linked (test programs)
#   bench   std and Google Benchmark (benchmarks)
#   qt      std and the Qt Core headers used most; the Widgets and Network
#           ones too where the target links those modules
#
# A compiler takes a precompiled header only if it was made with the same
# options, so each set is compiled once per group of targets that compile
# alike (their own options, those their libraries hand on, the target
# properties that become options: position-independent code, default
# visibility, the language standard; the Qt modules): a small object library
# km_pch_<n> per group holds it, and the group's targets reuse it
# (REUSE_FROM). A header that cannot be used fails the build (clang refuses
# it; GCC warns, -Winvalid-pch with warnings as errors), never silently.
#
# The sets name headers in angle brackets only, so the generated header is
# the same in every checkout. The cache needs sloppiness for precompiled
# headers (the launcher in the top CMakeLists.txt sets it for this build
# only). clang's compiled header holds the paths of its build folder, so the
# cache does not hash it: cmake/km_pch_compile.py, the launcher of the
# targets that compile the headers, writes <header>.pch.sum beside it, a
# digest of the compiler, its options and the header's preprocessed text
# (every header it takes in) with the source and build roots left out, and
# the cache hashes that instead (CCACHE_PCH_EXTSUM). A clone at another path
# takes the objects a build of the same code left in the cache; a change in
# any header the compiled header takes in changes the sum and so the key of
# every source compiled with it. The compiled headers themselves are not
# cached (a dozen or so compiles per tree).
#
# Sources still include what they use: the build without precompiled headers
# must keep compiling.
#
# Off by default; CI's two sanitizer trees turn it on (.ci/run): with
# clang 14 and their flags (-O1 -g1, sanitizers) a cold compile of the
# controller program under AddressSanitizer took 0.69 of the CPU without
# (0.79 together with a small Qt test program, whose headers compile once per
# group), the ThreadSanitizer tree's test programs and their libraries 0.87.
# The plain -O2 tree with clang gains little (0.94) and compiles without.
# With GCC 12 these sets made compiles slower (1.1 to 1.7 times the CPU: GCC
# loads the whole header, 70-200 MB with -g, in every run).

include(${CMAKE_CURRENT_LIST_DIR}/KmTargetWalk.cmake)

option(KM_PRECOMPILED_HEADERS "Compile the common headers once per group of targets" OFF)

set(KM_PCH_STD <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib>
  <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <set> <sstream> <string>
  <thread> <vector>)
set(KM_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(KM_PCH_BENCH <benchmark/benchmark.h>)
set(KM_PCH_QT_CORE <QByteArray> <QCoreApplication> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QList> <QMap> <QMetaType> <QObject> <QPointer> <QString> <QStringList> <QTemporaryDir>
  <QTextStream> <QThread> <QTimer> <QVariant>)
set(KM_PCH_QT_WIDGETS <QApplication> <QComboBox> <QDialog> <QFrame> <QHBoxLayout> <QLabel>
  <QLineEdit> <QMessageBox> <QPixmap> <QPushButton> <QStandardItemModel> <QTabWidget>
  <QTableView> <QToolButton> <QVBoxLayout> <QWidget>)
set(KM_PCH_QT_NETWORK <QTcpServer> <QTcpSocket>)

# Target properties that change the compiler options: a group shares them.
set(KM_PCH_PROPERTIES POSITION_INDEPENDENT_CODE CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN
  CXX_STANDARD CXX_EXTENSIONS)

# clang loads the compiled header by -include-pch alone. CMake also has it
# include the generated header (in the build tree, by its absolute path, which
# the cache would hash): left out, so that the command line is the same in
# every clone below the cache's base folder.
if(KM_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)
endif()

# Runs once the whole tree is configured.
function(km_precompiled_everything)
  if(KM_PRECOMPILED_HEADERS)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL km_each_target ${PROJECT_SOURCE_DIR} _km_pch_target)
  endif()
endfunction()

# _km_pch_closure(<target> <out libs> <out options>): the targets <target>
# links, directly or through its libraries, and the compile options those
# libraries hand on.
function(_km_pch_closure target outLibs outOptions)
  set(_todo ${target})
  set(_seen)
  set(_options)
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen OR NOT TARGET ${_t})
      continue()
    endif()
    list(APPEND _seen ${_t})
    get_target_property(_imported ${_t} IMPORTED)
    get_target_property(_alias ${_t} ALIASED_TARGET)
    if(_alias)
      list(APPEND _todo ${_alias})
      continue()
    endif()
    if(NOT _imported AND NOT _t STREQUAL target)
      get_target_property(_opts ${_t} INTERFACE_COMPILE_OPTIONS)
      if(_opts)
        list(APPEND _options ${_opts})
      endif()
    endif()
    set(_links)
    if(_t STREQUAL target)
      get_target_property(_links ${_t} LINK_LIBRARIES)
    endif()
    get_target_property(_ilinks ${_t} INTERFACE_LINK_LIBRARIES)
    foreach(_l ${_links} ${_ilinks})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
      if(TARGET ${_l})
        list(APPEND _todo ${_l})
      endif()
    endforeach()
  endwhile()
  set(${outLibs} ${_seen} PARENT_SCOPE)
  set(${outOptions} ${_options} PARENT_SCOPE)
endfunction()

function(_km_pch_target target)
  get_target_property(_type ${target} TYPE)
  if(NOT _type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$" OR target MATCHES "^km_pch_")
    return()
  endif()
  get_target_property(_own ${target} PRECOMPILE_HEADERS)
  get_target_property(_reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(_off ${target} DISABLE_PRECOMPILE_HEADERS)
  if(_own OR _reuse OR _off)
    return()
  endif()
  # only targets with C++ sources of their own
  get_target_property(_srcs ${target} SOURCES)
  set(_cxx OFF)
  foreach(_src ${_srcs})
    if(_src MATCHES "\\.(cpp|cc|cxx)$")
      set(_cxx ON)
      break()
    endif()
  endforeach()
  if(NOT _cxx)
    return()
  endif()

  _km_pch_closure(${target} _libs _inherited)
  set(_links Threads::Threads)
  set(_headers ${KM_PCH_STD})
  set(_set std)
  if(TARGET Qt5::Core AND "Qt5::Core" IN_LIST _libs)
    set(_set qt)
    list(APPEND _headers ${KM_PCH_QT_CORE})
    foreach(_module Core Gui Widgets Network Xml XmlPatterns Script Test)
      if("Qt5::${_module}" IN_LIST _libs)
        list(APPEND _links Qt5::${_module})
        string(APPEND _set _${_module})
      endif()
    endforeach()
    if("Qt5::Widgets" IN_LIST _libs)
      list(APPEND _headers ${KM_PCH_QT_WIDGETS})
    endif()
    if("Qt5::Network" IN_LIST _libs)
      list(APPEND _headers ${KM_PCH_QT_NETWORK})
    endif()
  endif()
  if("GTest::gmock" IN_LIST _libs)
    list(APPEND _headers ${KM_PCH_GTEST})
    list(APPEND _links GTest::gmock)
    string(APPEND _set _gmock)
  elseif("GTest::gtest" IN_LIST _libs)
    list(APPEND _headers <gtest/gtest.h>)
    list(APPEND _links GTest::gtest)
    string(APPEND _set _gtest)
  elseif("benchmark::benchmark" IN_LIST _libs)
    list(APPEND _headers ${KM_PCH_BENCH})
    list(APPEND _links benchmark::benchmark)
    string(APPEND _set _bench)
  endif()

  get_target_property(_options ${target} COMPILE_OPTIONS)
  if(NOT _options)
    set(_options)
  endif()
  list(APPEND _options ${_inherited})
  # programs that bring a sanitizer of their own (the fuzz programs) are few
  # and small: they compile without
  if(NOT KM_SANITIZE AND "${_options}" MATCHES "-fsanitize")
    return()
  endif()
  # the target properties that turn into compiler options: clang refuses a
  # header made with another default visibility or position-independence
  set(_props)
  foreach(_prop ${KM_PCH_PROPERTIES})
    get_target_property(_value ${target} ${_prop})
    if(NOT _value STREQUAL "_value-NOTFOUND")
      list(APPEND _props ${_prop} ${_value})
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "${_set}|${_options}|${_props}" _key)
  get_property(_host GLOBAL PROPERTY KM_PCH_HOST_${_key})
  if(NOT _host)
    get_property(_count GLOBAL PROPERTY KM_PCH_HOSTS)
    if(NOT _count)
      set(_count 0)
    endif()
    set(_host km_pch_${_count}_${_set})
    math(EXPR _count "${_count} + 1")
    set_property(GLOBAL PROPERTY KM_PCH_HOSTS ${_count})
    set_property(GLOBAL PROPERTY KM_PCH_HOST_${_key} ${_host})
    add_library(${_host} OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    target_compile_options(${_host} PRIVATE ${_options})
    target_link_libraries(${_host} PRIVATE ${_links})
    if(_props)
      set_target_properties(${_host} PROPERTIES ${_props})
    endif()
    target_precompile_headers(${_host} PRIVATE ${_headers})
    # the compiled header is made by cmake/km_pch_compile.py, which writes the
    # path-independent sum beside it that the cache hashes in its place; not
    # through the cache: clang's header holds the paths of this build tree
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set_target_properties(${_host} PROPERTIES CXX_COMPILER_LAUNCHER
      "${Python3_EXECUTABLE};${PROJECT_SOURCE_DIR}/cmake/km_pch_compile.py;${PROJECT_SOURCE_DIR};${PROJECT_BINARY_DIR}")
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_host})
endfunction()

km_precompiled_everything()
