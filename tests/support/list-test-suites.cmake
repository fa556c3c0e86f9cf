# Read by ctest (see TestSuites.cmake): lists the suites of one test program into
# TARVEL_SUITES_LIST when the program or its settings are newer than the list, then adds them.

set(program "${TARVEL_SUITES_PROGRAM}")
set(list_file "${TARVEL_SUITES_LIST}")
if(NOT EXISTS "${program}")
  add_test("${TARVEL_SUITES_TARGET}_NOT_BUILT" "${program}")
  return()
endif()

if(NOT EXISTS "${list_file}" OR "${program}" IS_NEWER_THAN "${list_file}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${list_file}"
   OR "${CMAKE_PARENT_LIST_FILE}" IS_NEWER_THAN "${list_file}")
  execute_process(COMMAND "${program}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()
  # Suites start at the line's first column and end with a dot ("Suite.", "Prefix/Suite/0.  #
  # TypeParam = int"); their cases follow, indented.
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  set(suite "")
  set(per_case_suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      if(suite)
        string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES COST ${cases})\n")
      endif()
      set(suite "")
      set(per_case_suite "")
      set(name "${CMAKE_MATCH_1}")
      # (ctest reads this under old policies: no IN_LIST)
      list(FIND TARVEL_SUITES_PER_CASE "${name}" per_case_at)
      if(NOT per_case_at EQUAL -1)
        # One process per case: each case is a test of its own, named after its suite.
        set(per_case_suite "${name}")
      else()
        # Named after the program too: two programs may have suites of the same name.
        set(suite "${TARVEL_SUITES_TARGET}.${name}")
        set(cases 0)
        string(APPEND content
          "add_test([==[${suite}]==] ${TARVEL_SUITES_EMULATOR} [==[${program}]==] [==[--gtest_filter=${name}.*]==])\n"
          "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${TARVEL_SUITES_TIMEOUT})\n")
        if(TARVEL_SUITES_LABELS)
          string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${TARVEL_SUITES_LABELS}]==])\n")
        endif()
        list(FIND TARVEL_SUITES_SERIAL "${name}" serial_at)
        if(NOT serial_at EQUAL -1)
          string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES RUN_SERIAL TRUE)\n")
        endif()
      endif()
    elseif(per_case_suite AND line MATCHES "^  ([^ #][^ ]*)")
      set(one "${TARVEL_SUITES_TARGET}.${per_case_suite}.${CMAKE_MATCH_1}")
      string(APPEND content
        "add_test([==[${one}]==] ${TARVEL_SUITES_EMULATOR} [==[${program}]==] [==[--gtest_filter=${per_case_suite}.${CMAKE_MATCH_1}]==])\n"
        "set_tests_properties([==[${one}]==] PROPERTIES TIMEOUT ${TARVEL_SUITES_TIMEOUT})\n")
      if(TARVEL_SUITES_LABELS)
        string(APPEND content "set_tests_properties([==[${one}]==] PROPERTIES LABELS [==[${TARVEL_SUITES_LABELS}]==])\n")
      endif()
    elseif(suite AND line MATCHES "^  [^ ]")
      math(EXPR cases "${cases} + 1")
    endif()
  endforeach()
  if(suite)
    string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES COST ${cases})\n")
  endif()
  file(WRITE "${list_file}" "${content}")
endif()
include("${list_file}")
