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

# cb_library(NAME SOURCES ... DEPS ... PRIVATE_DEPS ... [APART ...]
#            [LOCAL_TYPES_IN_HEADER_CLASSES]): one
# static library per folder, with that folder as its include root (see
# cb_include_root). Its files are compiled together, 16 to a batch: they
# parse the same headers, which was most of each file's compile. A file
# whose file-local names (its anonymous namespace, its statics, a macro it
# defines before its includes) would meet another's is named in APART, with
# the reason beside it, and compiled on its own; a helper that several files
# need belongs in a header instead, and a new file's local names must not
# clash otherwise.
function(cb_library name)
  cmake_parse_arguments(ARG "LOCAL_TYPES_IN_HEADER_CLASSES" "" "SOURCES;DEPS;PRIVATE_DEPS;APART" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  if(ARG_APART)
    set_source_files_properties(${ARG_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # LOCAL_TYPES_IN_HEADER_CLASSES: a class of a header holds a type of a
  # file's anonymous namespace; in a batch that file is no longer the main
  # one, which GCC would warn about. C++ only: the switch means nothing to C.
  if(ARG_LOCAL_TYPES_IN_HEADER_CLASSES)
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
  cb_include_root(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# cb_test(NAME LABELS a;b SOURCES ... DEPS ... [TIMEOUT s] [ENVIRONMENT ...]
#         [CASES_APART]):
# the sources of a set of GoogleTest cases, compiled as the object library
# NAME (a folder may add definitions, include directories, dependencies and
# link options to it afterwards). A program for each set cost a sanitized
# link (and a test discovery) each: cb_test_programs(), called once after
# every test folder, links the sets that share their labels and their
# environment into one program. Each suite of cases runs as a ctest test of
# its own, in a process of its own, with the labels of the program's sets and
# the TIMEOUT of the set its cases are written in for each of its cases (up
# to a quarter hour for the suite). CASES_APART keeps a process
# for each case, in a program of the set's own, for cases that share
# something outside the process that one leaves behind for the next.
function(cb_test name)
  cmake_parse_arguments(ARG "CASES_APART" "TIMEOUT" "LABELS;SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_library(${name} OBJECT ${ARG_SOURCES})
  # A set's files share their headers and much template code: compiled
  # together, those are parsed and instantiated once per batch, not per file.
  # File-local names must then be distinct within a set. Every TEST_F on a
  # fixture in an anonymous namespace derives from it in a file that is then
  # not the main one, which GCC would warn about.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  if(ARG_ENVIRONMENT)
    # Test discovery keeps only the first of several ENVIRONMENT entries, so
    # the program runs under env(1) instead, for discovery and tests alike.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${ARG_ENVIRONMENT}")
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} cb_test_support GTest::gtest GTest::gmock)
  if(CB_SANITIZE)
    # The cases' own code is not where the time goes: compiled as fast as it can be.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  # Tests sit above everything: they see every test folder's helpers.
  cb_include_root(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The programs run under the emulator a set had here: test discovery read
  # it when the set was its own program, so one set afterwards never applied.
  get_target_property(emulator ${name} CROSSCOMPILING_EMULATOR)
  set_target_properties(${name} PROPERTIES CB_TEST_LABELS "${ARG_LABELS}" CB_TEST_TIMEOUT ${ARG_TIMEOUT}
    CB_TEST_EMULATOR "${emulator}" CB_TEST_APART ${ARG_CASES_APART})
  set_property(GLOBAL APPEND PROPERTY CB_TEST_SETS ${name})
endfunction()

# A set that replaces the global operator new (the counting one of
# tests/support/CountingNew.h) keeps a program of its own: in a shared one
# the sanitizer would no longer see the other sets' new/delete mismatches.
function(_cb_test_replaces_new set result)
  get_target_property(sources ${set} SOURCES)
  get_target_property(dir ${set} SOURCE_DIR)
  set(found FALSE)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    file(STRINGS ${source} hits REGEX "CountingNew\\.h|operator new *\\(")
    if(hits)
      set(found TRUE)
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# cb_test_programs(): one program per set of labels and environment (see
# cb_test), under tests/bin, named after the labels; it takes every link
# option of its sets, and tells its suites (cmake/SuiteTests.cmake) the
# timeout of each set's sources.
function(cb_test_programs)
  get_property(sets GLOBAL PROPERTY CB_TEST_SETS)
  set(groups "")
  foreach(set IN LISTS sets)
    get_target_property(labels ${set} CB_TEST_LABELS)
    get_target_property(emulator ${set} CB_TEST_EMULATOR)
    _cb_test_replaces_new(${set} alone)
    get_target_property(apart ${set} CB_TEST_APART)
    if(alone OR apart)
      set(key "${set}")
    else()
      set(key "${labels}|${emulator}")
    endif()
    string(MD5 group "${key}")
    if(NOT DEFINED sets_${group})
      list(APPEND groups ${group})
      set(labels_${group} "${labels}")
      set(emulator_${group} "${emulator}")
      set(alone_${group} ${alone})
      set(apart_${group} ${apart})
      string(REPLACE ";" "_" name "${labels}")
      if(NOT alone AND NOT apart)
        list(APPEND shared_${name} ${group})
      endif()
      set(name_${group} ${name})
    endif()
    list(APPEND sets_${group} ${set})
  endforeach()
  # A program is named after its labels; one that runs alone, or under an
  # environment beside one that does not, also after its first set.
  foreach(group IN LISTS groups)
    set(name ${name_${group}})
    list(LENGTH shared_${name} shared)
    if(alone_${group} OR apart_${group} OR (emulator_${group} AND shared GREATER 1))
      list(GET sets_${group} 0 first)
      set(program_${group} tests_${name}.${first})
    else()
      set(program_${group} tests_${name})
    endif()
  endforeach()

  foreach(group IN LISTS groups)
    set(program ${program_${group}})
    add_executable(${program})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/bin)
    if(emulator_${group})
      set_target_properties(${program} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator_${group}}")
    endif()
    set(timeout 0)
    # Each source of the program's sets and its set's timeout: a suite takes
    # the timeout of the set its cases are written in.
    set(source_timeouts "")
    foreach(set IN LISTS sets_${group})
      target_link_libraries(${program} PRIVATE ${set})
      get_target_property(set_timeout ${set} CB_TEST_TIMEOUT)
      if(set_timeout GREATER timeout)
        set(timeout ${set_timeout})
      endif()
      get_target_property(sources ${set} SOURCES)
      get_target_property(dir ${set} SOURCE_DIR)
      foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
        string(APPEND source_timeouts "  [==[${source}]==] ${set_timeout}\n")
      endforeach()
      get_target_property(options ${set} LINK_OPTIONS)
      if(options)
        target_link_options(${program} PRIVATE ${options})
      endif()
    endforeach()
    # One ctest test per suite (cmake/SuiteTests.cmake): a process for every
    # case paid the program's start, its GL driver's and its leak check each
    # time, more than most cases cost.
    set(include "${CMAKE_CURRENT_BINARY_DIR}/${program}_suites_include.cmake")
    set(emulator "")
    if(emulator_${group})
      set(emulator "${emulator_${group}}")
    endif()
    # Rewritten only when it changes: a newer one makes ctest list the suites again.
    file(WRITE "${include}.new"
      "set(CB_SUITE_PROGRAM [==[${PROJECT_BINARY_DIR}/tests/bin/${program}]==])\n"
      "set(CB_SUITE_EMULATOR [==[${emulator}]==])\n"
      "set(CB_SUITE_LABELS [==[${labels_${group}}]==])\n"
      "set(CB_SUITE_TIMEOUT ${timeout})\n"
      "set(CB_SUITE_SOURCE_TIMEOUTS\n${source_timeouts})\n"
      "set(CB_SUITE_APART ${apart_${group}})\n"
      "set(CB_SUITE_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
      "set(CB_SUITE_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${program}_suites.cmake]==])\n"
      "set(CB_SUITE_INCLUDE [==[${include}]==])\n"
      "include([==[${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake]==])\n")
    configure_file("${include}.new" "${include}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
  endforeach()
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
