# Helpers shared by the folders: a library made of every source file of its folder, and one test
# executable per test file, so that a unit's tests build and run on their own.

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(GoogleTest)

# tessar_folder_library(NAME [DEPS ...]): a static library of all .cpp files in the current folder
# and its sub-folders.
function(tessar_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tessar_folder_tests(DEPS ...): one gtest executable per *_test.cpp of the current folder and its
# sub-folders, each linked with the folder's support/ sources.
function(tessar_folder_tests)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(test ${tests})
    get_filename_component(exe ${test} NAME_WE)
    add_executable(${exe} ${test} ${support})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "TESSAR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
