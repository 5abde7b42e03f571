# Shared helpers for the project's targets.

# cb_library(NAME SOURCES ... DEPS ...): one static library per folder, with the
# repository root as include root so headers are named by their path.
function(cb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# cb_test(NAME LABELS a;b SOURCES ... DEPS ... [TIMEOUT s] [ENVIRONMENT ...]):
# one GoogleTest program; every case becomes a ctest test with the labels and
# the timeout.
function(cb_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_ENVIRONMENT)
    # Test discovery keeps only the first of several ENVIRONMENT entries, so
    # the program runs under env(1) instead, for discovery and tests alike.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${ARG_ENVIRONMENT}")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} cb_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# cb_without_sanitizers(TARGET): drops the sanitizer flags the target took
# from the tree (for code that must handle fatal signals itself).
function(cb_without_sanitizers target)
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(opts ${target} ${prop})
    if(opts)
      list(FILTER opts EXCLUDE REGEX "sanitize")
      set_target_properties(${target} PROPERTIES ${prop} "${opts}")
    endif()
  endforeach()
endfunction()
