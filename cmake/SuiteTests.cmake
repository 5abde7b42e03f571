# Included by ctest for each test program (see cb_test_programs): one ctest
# test per GoogleTest suite, running the suite's cases in one process. The
# list is read from the program when it is newer than the list.
#
# Set by the caller: CB_SUITE_PROGRAM, CB_SUITE_EMULATOR (a list, may be
# empty), CB_SUITE_LABELS, CB_SUITE_TIMEOUT (seconds a case), CB_SUITE_DIR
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
  execute_process(COMMAND ${CB_SUITE_EMULATOR} "${CB_SUITE_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${CB_SUITE_DIR}" TIMEOUT 60
    OUTPUT_VARIABLE _cb_out ERROR_VARIABLE _cb_err RESULT_VARIABLE _cb_rc)
  if(NOT _cb_rc EQUAL 0)
    message(FATAL_ERROR "${CB_SUITE_PROGRAM} --gtest_list_tests failed (${_cb_rc}):\n${_cb_out}${_cb_err}")
  endif()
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
  # A test of COUNT cases: each keeps its own time, and a hung suite still
  # ends within a quarter hour.
  macro(_cb_add_test name filter count)
    math(EXPR _cb_timeout "${CB_SUITE_TIMEOUT} * ${count}")
    if(_cb_timeout GREATER 900)
      set(_cb_timeout 900)
    endif()
    if(_cb_timeout LESS CB_SUITE_TIMEOUT)
      set(_cb_timeout ${CB_SUITE_TIMEOUT})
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
        _cb_add_test("${_cb_suite}.${_cb_case}" "${_cb_suite}.${_cb_case}" 1)
      endforeach()
    else()
      _cb_add_test("${_cb_suite}" "${_cb_suite}.*" ${_cb_count})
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
