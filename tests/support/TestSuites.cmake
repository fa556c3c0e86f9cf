# One ctest test per test suite of a GoogleTest program, running the suite's cases in one process
# (--gtest_filter=<suite>.*). Each start of a test program costs about half a second of CPU on our
# machines (some 180 shared libraries to map and relocate, then the QApplication): one start per
# suite instead of one per case saves three quarters of them.
#
#   tarvel_add_test_suites(<target> [TIMEOUT <seconds>] [LABELS <label>...] [PER_CASE <suite>...]
#                          [SERIAL <suite>...])
#
# A test is named <program>.<suite> ("ShellTests.Preview"): `ctest -R ShellTests` runs a folder.
# Like gtest_discover_tests(... DISCOVERY_MODE PRE_TEST), the suites are listed when ctest reads
# the tests, again whenever the program was rebuilt (list-test-suites.cmake). The program's
# CROSSCOMPILING_EMULATOR (with-xvfb for display tests) runs each suite. A suite's COST is its
# number of cases, so a run without timings of an earlier one starts the large suites first.
# One case by hand: the program with --gtest_filter=<suite>.<case>.
# Suites named after PER_CASE run one process per case instead ("ShellTests.AppComposition.<case>"):
# for cases that each start the whole app and its shared stores, which a process makes only once.
# Suites named after SERIAL run while no other test runs (RUN_SERIAL).

set(TARVEL_LIST_TEST_SUITES ${CMAKE_CURRENT_LIST_DIR}/list-test-suites.cmake)

function(tarvel_add_test_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;PER_CASE;SERIAL" ${ARGN})
  if(NOT ARG_TIMEOUT)
    # The longest suites take two to three minutes on a busy 2-core machine; this only stops a hang.
    set(ARG_TIMEOUT 1500)
  endif()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(TARVEL_SUITES_TARGET [==[${target}]==])
set(TARVEL_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(TARVEL_SUITES_EMULATOR [==[$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>]==])
set(TARVEL_SUITES_TIMEOUT ${ARG_TIMEOUT})
set(TARVEL_SUITES_LABELS [==[${ARG_LABELS}]==])
set(TARVEL_SUITES_PER_CASE [==[${ARG_PER_CASE}]==])
set(TARVEL_SUITES_SERIAL [==[${ARG_SERIAL}]==])
set(TARVEL_SUITES_LIST [==[${list_file}]==])
include([==[${TARVEL_LIST_TEST_SUITES}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
