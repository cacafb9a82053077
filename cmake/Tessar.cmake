# Helpers shared by the folders: a library made of every source file of its folder, and one test
# executable per test file, so that a unit's tests build and run on their own.

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(GoogleTest)

option(TESSAR_UNITY "Build the libraries in batches of sources (unity builds)" ON)

# tessar_folder_library(NAME [DEPS ...]): a static library of all .cpp files in the current folder
# and its sub-folders. Its sources build in batches of eight: a batch parses the headers they share
# once, which takes about 40 % off a library's compile time. Names private to a file (anonymous
# namespaces, statics) must therefore not clash within its library.
function(tessar_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${TESSAR_UNITY} UNITY_BUILD_BATCH_SIZE 8)
    if(TESSAR_FUZZ)
      # The fuzz targets' coverage: the libraries they run are instrumented for the fuzzer too
      # (the tests are not: they need only the sanitizers).
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test code is compiled without optimisation: the code under test keeps the tree's own flags, and
# unoptimised test objects build two to three times faster. A test whose own code does the heavy
# work (an oracle folding every record) is named under OPTIMISED and keeps the tree's flags.
set(TESSAR_TEST_COMPILE_OPTIONS -O0)

# The tests share precompiled headers: parsing GoogleTest, the standard library and, for Qt
# tests, the Qt headers takes most of an unoptimised test's compile time. Each header is built by
# an object library of its own (so that it carries no definition of one test) and reused by every
# test compiled with its flags. OFF checks that each test includes what it uses.
# Trees built through ccache leave it off: ccache caches no object that uses a precompiled header
# (short of sloppy settings), and such trees gain more from sharing their objects.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(pch_default OFF)
else()
  set(pch_default ON)
endif()
option(TESSAR_PCH "Share precompiled headers among the tests" ${pch_default})
set(TESSAR_TEST_PCH <gtest/gtest.h> <algorithm> <cmath> <cstdint> <filesystem> <functional> <limits>
    <map> <memory> <set> <stdexcept> <string> <vector>)
set(TESSAR_QT_TEST_PCH <QApplication> <QTest> <QSignalSpy> <QImage> <QDir> <QWidget>)

# Firebird refuses concurrent changes of its metadata ("update conflicts with concurrent update")
# when two test processes create tables at once: its cases hold one lock and run one at a time.
set(TESSAR_FIREBIRD_CASES "*/FB")

# tessar_folder_tests([QT] DEPS ... [OPTIMISED test ...] [SUPPORT name] [FIREBIRD test ...]): one
# gtest executable per *_test.cpp of the current folder and its sub-folders, each linked with the
# folder's support/ sources (built once). QT runs the tests on Qt's offscreen platform, so that they
# need no display. SUPPORT makes the support sources the static library `name`, which the tests of
# other folders link too (with this folder on their include path). FIREBIRD names the tests with
# cases against the Firebird test server (named as TESSAR_FIREBIRD_CASES matches).
function(tessar_folder_tests)
  cmake_parse_arguments(ARG "QT" "SUPPORT" "DEPS;OPTIMISED;FIREBIRD" ${ARGN})
  # The discovery script splits a list-valued property, so each property carries one entry.
  set(properties ENVIRONMENT "TESSAR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(ARG_QT)
    list(APPEND properties ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  set(deps ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(support AND ARG_SUPPORT)
    set(support_name ${ARG_SUPPORT})
    add_library(${support_name} STATIC ${support})
    target_include_directories(${support_name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  elseif(support)
    file(RELATIVE_PATH support_name ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${support_name}" support_name)
    set(support_name "${support_name}_support")
    add_library(${support_name} OBJECT ${support})
  endif()
  if(support)
    target_compile_options(${support_name} PRIVATE ${TESSAR_TEST_COMPILE_OPTIONS})
    target_link_libraries(${support_name} PUBLIC ${deps})
    list(PREPEND deps ${support_name})
  endif()
  if(TESSAR_PCH AND tests)
    # Qt brings position-independent code and definitions of each folder, which a header must be
    # built with: tests that link Qt have one of their folder. The others share one, as their flags
    # differ only in include paths and in definitions that it does not use.
    tessar_find_qt_link(qt_link ${deps})
    if(qt_link)
      file(RELATIVE_PATH pch_name ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
      string(MAKE_C_IDENTIFIER "${pch_name}_test_pch" pch_name)
      set(pch_deps ${deps})
      set(pch_headers ${TESSAR_TEST_PCH})
      if(ARG_QT)
        list(APPEND pch_headers ${TESSAR_QT_TEST_PCH})
      endif()
    else()
      set(pch_name tessar_test_pch)
      set(pch_deps GTest::gtest)
      set(pch_headers ${TESSAR_TEST_PCH})
    endif()
    if(NOT TARGET ${pch_name})
      file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${pch_name}.cpp CONTENT "")
      add_library(${pch_name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${pch_name}.cpp)
      target_compile_options(${pch_name} PRIVATE ${TESSAR_TEST_COMPILE_OPTIONS})
      target_link_libraries(${pch_name} PRIVATE ${pch_deps})
      target_precompile_headers(${pch_name} PRIVATE ${pch_headers})
    endif()
  endif()
  foreach(test ${tests})
    get_filename_component(exe ${test} NAME_WE)
    add_executable(${exe} ${test})
    # An optimised test has other flags than the precompiled headers: it parses its own headers.
    if(NOT exe IN_LIST ARG_OPTIMISED)
      target_compile_options(${exe} PRIVATE ${TESSAR_TEST_COMPILE_OPTIONS})
      if(TESSAR_PCH)
        target_precompile_headers(${exe} REUSE_FROM ${pch_name})
      endif()
    endif()
    target_link_libraries(${exe} PRIVATE ${deps})
    if(TESSAR_SANITIZE)
      # A sanitized process costs a good part of a second to start: the sanitizer tree runs each
      # executable's tests in one process, not one process per test case.
      add_test(NAME ${exe} COMMAND ${exe})
      set_tests_properties(${exe} PROPERTIES ${properties})
      if(exe IN_LIST ARG_FIREBIRD)
        set_tests_properties(${exe} PROPERTIES RESOURCE_LOCK firebird)
      endif()
    elseif(exe IN_LIST ARG_FIREBIRD)
      gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${TESSAR_FIREBIRD_CASES}"
                           PROPERTIES ${properties})
      gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 TEST_FILTER "${TESSAR_FIREBIRD_CASES}"
                           PROPERTIES ${properties} RESOURCE_LOCK firebird)
    else()
      gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    endif()
  endforeach()
endfunction()

# tessar_find_qt_link(OUT TARGET ...): sets OUT to "TARGET links QT" for the first Qt library that
# one of the targets links, directly or through the targets it links, or to "" when none does.
# Targets not defined (yet) are skipped.
function(tessar_find_qt_link out)
  set(pending ${ARGN})
  set(seen "")
  while(pending)
    list(POP_FRONT pending target)
    if(NOT TARGET ${target} OR target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link MATCHES "^Qt[0-9]*::" OR link MATCHES "(^|/)libQt[0-9]")
        set(${out} "${target} links ${link}" PARENT_SCOPE)
        return()
      endif()
      if(TARGET ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# tessar_check_free_of_qt(TARGET ...): fails the configure when a target that exists links a Qt
# library, directly or through the targets it links.
function(tessar_check_free_of_qt)
  foreach(root ${ARGN})
    tessar_find_qt_link(qt_link ${root})
    if(qt_link)
      message(FATAL_ERROR "The engine library ${root} links Qt: ${qt_link}")
    endif()
  endforeach()
endfunction()
