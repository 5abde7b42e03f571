# Shared helpers for the project's targets.

# cb_include_root(TARGET SCOPE [FOLDER]): gives TARGET an include root under the
# build tree that holds only FOLDER (the current source folder by default),
# linked at its path from the repository root. Headers are named by that path
# ("engine/scene/CCNode.h"), and a target sees no headers but its own and
# those of the libraries it links: a layer cannot reach up.
function(cb_include_root target scope)
  if(ARGC GREATER 2)
    set(folder ${ARGV2})
  else()
    set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${folder})
  set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${folder} ${root}/${rel} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# cb_library(NAME SOURCES ... DEPS ... PRIVATE_DEPS ...): one static library
# per folder, with that folder as its include root (see cb_include_root).
function(cb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  cb_include_root(${name} PUBLIC)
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
  # Tests sit above everything: they see every test folder's helpers.
  cb_include_root(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Discovery in this CMake flattens list-valued properties, so a second label
  # would be read as a property name (and the timeout lost). The discovered
  # tests get their whole label list from a script included after them.
  list(GET ARG_LABELS 0 first_label)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${first_label} TIMEOUT ${ARG_TIMEOUT})
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${script}" "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${ARG_LABELS}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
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
