# tg_memcheck_test(<name> TARGET <test program> [FILTER <gtest filter>] [LABELS ...])
# Runs a test program (or the tests the filter picks) under valgrind
# memcheck as one CTest test that fails on the first memcheck error. Not
# added without valgrind, in sanitizer builds (valgrind cannot run their
# programs) or in the fuzz build. Keep the filters to a few images: CI runs
# these in every plain build. Reports of system libraries that are not ours
# are suppressed by valgrind.supp beside this file. The programs these tests
# run are the target memcheck_tests (tg_collected_target), which the
# release build preset builds.
find_program(TG_VALGRIND valgrind)
set(TG_VALGRIND_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/valgrind.supp")

function(tg_memcheck_test name)
  cmake_parse_arguments(A "" "TARGET;FILTER" "LABELS" ${ARGN})
  if(NOT TG_VALGRIND OR TG_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  set(filter "")
  if(A_FILTER)
    set(filter "--gtest_filter=${A_FILTER}")
  endif()
  add_test(NAME memcheck.${name}
           COMMAND "${TG_VALGRIND}" --tool=memcheck --error-exitcode=1 --track-origins=yes --quiet
                   "--suppressions=${TG_VALGRIND_SUPPRESSIONS}"
                   "$<TARGET_FILE:${A_TARGET}>" ${filter})
  set_tests_properties(memcheck.${name} PROPERTIES LABELS "memcheck;${A_LABELS}" TIMEOUT 300)
  set_property(GLOBAL APPEND PROPERTY TG_MEMCHECK_TARGETS ${A_TARGET})
endfunction()
