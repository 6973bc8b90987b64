include(GoogleTest)

# slx_module(NAME DEPS ...): a static library from the folder's sources and
# those of its subfolders, with the *_test.cpp files gathered into one test
# program. Each test case is its own CTest entry, named NAME.Suite.Case and
# labelled "unit", so one slow case shows by itself and the cases spread over
# the cores; TEST_PROPERTIES are set on every entry; slx_unit_tests builds
# every test program. The tests link slx_testing, or the
# helper library named by TESTING (slx_testing_core for the folders below demux).
function(slx_module name)
  cmake_parse_arguments(ARG "" "TESTING" "DEPS;TEST_DEPS;TEST_PROPERTIES" ${ARGN})
  if(NOT ARG_TESTING)
    set(ARG_TESTING slx_testing)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(REMOVE_ITEM sources ${tests})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(SLX_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} ${ARG_TESTING} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE SLX_TESTDATA_DIR="${SLX_TESTDATA_DIR}")
    add_dependencies(slx_unit_tests ${name}_tests)
    # Listing the cases of a sanitizer build on a busy machine can take a while.
    gtest_discover_tests(${name}_tests TEST_PREFIX ${name}. DISCOVERY_TIMEOUT 300
                         PROPERTIES LABELS unit ENVIRONMENT "SLX_TESTDATA_DIR=${SLX_TESTDATA_DIR}" ${ARG_TEST_PROPERTIES})
  endif()
endfunction()
