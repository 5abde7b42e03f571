# Included by ctest for each test program (see cb_test_programs): one ctest
# test per GoogleTest suite, running the suite's cases in one process. The
# list is read from the program when it is newer than the list.
#
# Set by the caller: CB_SUITE_PROGRAM, CB_SUITE_EMULATOR (a list, may be
# empty), CB_SUITE_LABELS, CB_SUITE_SOURCE_TIMEOUTS (each source of the
# program's sets and the seconds a case of its set may take),
# CB_SUITE_TIMEOUT (the largest of those, for a case written elsewhere, e.g.
# in a header), CB_SUITE_DIR
# (working directory), CB_SUITE_FILE (the list, a ctest script) and
# CB_SUITE_INCLUDE (the caller: a new configuration rewrites it). With
# CB_SUITE_APART each case is a ctest test (and a process) of its own.

if(NOT EXISTS "${CB_SUITE_PROGRAM}")
  get_filename_component(_cb_name "${CB_SUITE_PROGRAM}" NAME)
  add_test("${_cb_name}_NOT_BUILT" "${_cb_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${CB_SUITE_FILE}" OR "${CB_SUITE_PROGRAM}" IS_NEWER_THAN "${CB_SUITE_FILE}"
   OR "${CB_SUITE_INCLUDE}" IS_NEWER_THAN "${CB_SUITE_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${CB_SUITE_FILE}")
  # The list in JSON as well, which names the file each case is written in.
  string(RANDOM LENGTH 8 _cb_tag)
  set(_cb_json "${CB_SUITE_FILE}.${_cb_tag}.json")
  execute_process(COMMAND ${CB_SUITE_EMULATOR} "${CB_SUITE_PROGRAM}" --gtest_list_tests "--gtest_output=json:${_cb_json}"
    WORKING_DIRECTORY "${CB_SUITE_DIR}" TIMEOUT 60
    OUTPUT_VARIABLE _cb_out ERROR_VARIABLE _cb_err RESULT_VARIABLE _cb_rc)
  if(NOT _cb_rc EQUAL 0)
    file(REMOVE "${_cb_json}")
    message(FATAL_ERROR "${CB_SUITE_PROGRAM} --gtest_list_tests failed (${_cb_rc}):\n${_cb_out}${_cb_err}")
  endif()
  # Each suite's time a case: that of the set its cases are written in (the
  # longest if they are in several).
  file(STRINGS "${_cb_json}" _cb_json_lines REGEX "^      \"name\": |^          \"file\": ")
  file(REMOVE "${_cb_json}")
  foreach(_cb_line IN LISTS _cb_json_lines)
    if(_cb_line MATCHES "^      \"name\": \"(.*)\",?$")
      set(_cb_json_suite "${CMAKE_MATCH_1}")
    elseif(_cb_line MATCHES "^          \"file\": \"(.*)\",?$")
      string(REPLACE "\\/" "/" _cb_file "${CMAKE_MATCH_1}")
      list(FIND CB_SUITE_SOURCE_TIMEOUTS "${_cb_file}" _cb_at)
      set(_cb_case_timeout ${CB_SUITE_TIMEOUT})
      if(_cb_at GREATER_EQUAL 0)
        math(EXPR _cb_at "${_cb_at} + 1")
        list(GET CB_SUITE_SOURCE_TIMEOUTS ${_cb_at} _cb_case_timeout)
      endif()
      if(NOT DEFINED "_cb_timeout_${_cb_json_suite}" OR _cb_case_timeout GREATER "${_cb_timeout_${_cb_json_suite}}")
        set("_cb_timeout_${_cb_json_suite}" ${_cb_case_timeout})
      endif()
    endif()
  endforeach()
  # Suites and their cases, in the program's order.
  set(_cb_suites "")
  set(_cb_suite "")
  string(REPLACE ";" "\\;" _cb_out "${_cb_out}")
  string(REPLACE "\n" ";" _cb_lines "${_cb_out}")
  foreach(_cb_line IN LISTS _cb_lines)
    if(_cb_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(_cb_suite "${CMAKE_MATCH_1}")
      if(_cb_suite MATCHES "^DISABLED_|/DISABLED_")
        set(_cb_suite "")
      else()
        list(APPEND _cb_suites "${_cb_suite}")
        set(_cb_cases_${_cb_suite} "")
      endif()
    elseif(_cb_suite AND _cb_line MATCHES "^  ([^ #]+)")
      set(_cb_case "${CMAKE_MATCH_1}")
      if(NOT _cb_case MATCHES "^DISABLED_")
        list(APPEND _cb_cases_${_cb_suite} "${_cb_case}")
      endif()
    endif()
  endforeach()

  set(_cb_script "")
  set(_cb_command "")
  foreach(_cb_arg IN LISTS CB_SUITE_EMULATOR ITEMS "${CB_SUITE_PROGRAM}")
    string(APPEND _cb_command " [==[${_cb_arg}]==]")
  endforeach()
  # A test of COUNT cases of SUITE: each keeps its own time, and a hung suite
  # still ends within a quarter hour.
  macro(_cb_add_test name filter suite count)
    set(_cb_case_timeout ${CB_SUITE_TIMEOUT})
    if(DEFINED "_cb_timeout_${suite}")
      set(_cb_case_timeout "${_cb_timeout_${suite}}")
    endif()
    math(EXPR _cb_timeout "${_cb_case_timeout} * ${count}")
    if(_cb_timeout GREATER 900)
      set(_cb_timeout 900)
    endif()
    if(_cb_timeout LESS _cb_case_timeout)
      set(_cb_timeout ${_cb_case_timeout})
    endif()
    string(APPEND _cb_script
      "add_test([==[${name}]==]${_cb_command} [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${CB_SUITE_DIR}]==]"
      " LABELS [==[${CB_SUITE_LABELS}]==] TIMEOUT ${_cb_timeout} SKIP_RETURN_CODE 77)\n")
  endmacro()
  foreach(_cb_suite IN LISTS _cb_suites)
    list(LENGTH _cb_cases_${_cb_suite} _cb_count)
    if(_cb_count EQUAL 0)
      continue()
    endif()
    if(CB_SUITE_APART)
      foreach(_cb_case IN LISTS _cb_cases_${_cb_suite})
        _cb_add_test("${_cb_suite}.${_cb_case}" "${_cb_suite}.${_cb_case}" "${_cb_suite}" 1)
      endforeach()
    else()
      _cb_add_test("${_cb_suite}" "${_cb_suite}.*" "${_cb_suite}" ${_cb_count})
    endif()
  endforeach()
  if(NOT _cb_script)
    message(FATAL_ERROR "${CB_SUITE_PROGRAM} lists no test:\n${_cb_out}")
  endif()
  # Written whole and then renamed: another ctest reading it never sees half.
  string(RANDOM LENGTH 8 _cb_tag)
  file(WRITE "${CB_SUITE_FILE}.${_cb_tag}" "${_cb_script}")
  file(RENAME "${CB_SUITE_FILE}.${_cb_tag}" "${CB_SUITE_FILE}")
endif()
include("${CB_SUITE_FILE}")
