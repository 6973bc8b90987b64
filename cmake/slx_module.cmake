# slx_module(NAME DEPS ...): a static library from the sources of the folder and
# its subfolders, with the *_test.cpp files gathered into one test program
# registered with CTest.
function(slx_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(REMOVE_ITEM sources ${tests})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(SLX_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} slx_testing GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE SLX_TESTDATA_DIR="${SLX_TESTDATA_DIR}")
    add_test(NAME ${name} COMMAND ${name}_tests)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "SLX_TESTDATA_DIR=${SLX_TESTDATA_DIR}")
  endif()
endfunction()
