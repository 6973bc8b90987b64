# The test command gives ctest two slots for every core. An entry that keeps
# a core busy takes two of them; one that mostly waits for the player to show
# what it looks for, as most of the scripted runs do, keeps the default one.
# Two waiting entries then share a core, while busy entries never outnumber
# the cores and so never slow each other down.
#
# slx_tests_keep_a_core_busy([TEST...]): marks the entries named, or every
# entry this folder has added so far, as busy; an entry that already sets
# PROCESSORS (the cores its threads keep busy) takes twice as many slots.
function(slx_tests_keep_a_core_busy)
  set(tests ${ARGN})
  if(NOT tests)
    get_directory_property(tests TESTS)
  endif()
  foreach(test IN LISTS tests)
    get_test_property(${test} PROCESSORS cores)
    if(NOT cores)
      set(cores 1)
    endif()
    math(EXPR slots "${cores} * 2")
    set_tests_properties(${test} PROPERTIES PROCESSORS ${slots})
  endforeach()
endfunction()
