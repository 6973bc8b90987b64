# slx_sanitized_at_o1(TARGET): in a sanitizer build, compiles TARGET's own
# sources at -O1. Test and benchmark programs are built there to be checked,
# not timed: their code gains nothing from -O2 and compiles in two thirds of
# the time at -O1, while the libraries they check keep -O2.
function(slx_sanitized_at_o1 target)
  if(SLX_SANITIZE)
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# slx_module(NAME DEPS ...): a static library from the folder's sources and
# those of its subfolders, with the *_test.cpp files gathered into one test
# program. The program runs as several CTest entries NAME.shard-I, each with
# its share of the cases (GoogleTest's sharding), labelled "unit": shards
# spread over the cores and keep each entry short, while every case no longer
# pays a sanitizer build's start-up of its own (about a second). A failure
# names its case in the entry's output. TEST_PROPERTIES are set on every
# entry; slx_unit_tests builds every test program. The tests link
# slx_testing, or the helper library named by TESTING (slx_testing_core for
# the folders below demux). SHARDS sets the number of entries where the cases
# are longer than four files' worth a shard. The test files compile eight to
# a unit: the test framework's and the standard headers are then read and
# instantiated once for eight files, a third of the CPU. The library's
# sources compile eight to a unit too, for the same reason. A *_avx2.cpp
# source is compiled for its own instruction set and stays alone; any other
# source that must (one whose system headers define macros that others' names
# meet) is marked SKIP_UNITY_BUILD_INCLUSION where it is added.
function(slx_module name)
  cmake_parse_arguments(ARG "" "TESTING;SHARDS" "DEPS;TEST_DEPS;TEST_PROPERTIES" ${ARGN})
  if(NOT ARG_TESTING)
    set(ARG_TESTING slx_testing)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(REMOVE_ITEM sources ${tests})
  set(own_instruction_set ${sources})
  list(FILTER own_instruction_set INCLUDE REGEX "_avx2\\.cpp$")
  if(own_instruction_set)
    set_source_files_properties(${own_instruction_set} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(SLX_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} ${ARG_TESTING} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE SLX_TESTDATA_DIR="${SLX_TESTDATA_DIR}")
    slx_sanitized_at_o1(${name}_tests)
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    add_dependencies(slx_unit_tests ${name}_tests)
    # One shard for every four test files keeps each entry well under a minute.
    list(LENGTH tests test_files)
    math(EXPR shards "(${test_files} + 3) / 4")
    if(ARG_SHARDS)
      set(shards ${ARG_SHARDS})
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      add_test(NAME ${name}.shard-${index} COMMAND ${name}_tests --gtest_brief=1)
      set_tests_properties(
        ${name}.shard-${index}
        PROPERTIES LABELS unit
                   ENVIRONMENT "SLX_TESTDATA_DIR=${SLX_TESTDATA_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
                   ${ARG_TEST_PROPERTIES})
    endforeach()
    slx_tests_keep_a_core_busy()
  endif()
endfunction()
