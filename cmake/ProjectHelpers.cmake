# project_test_code(<target>)
# Test sources build at -Og in the optimised builds: a third less compile
# time than -O2 for code that runs once per test, while the libraries under
# test keep their own optimisation. The sanitizer presets (Debug) are as
# they were. PROJECT_TEST_OPT="" builds tests as the libraries.
set(PROJECT_TEST_OPT "-Og" CACHE STRING "Optimisation of test sources in RelWithDebInfo and Release builds")
function(project_test_code target)
  if(PROJECT_TEST_OPT)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${PROJECT_TEST_OPT}>)
  endif()
endfunction()

# project_realtime_code(<target>)
# The motion libraries run in the real-time cycle: their functions start on
# a cache line, so that an unrelated change elsewhere in the library does not
# move a hot function across a line and change the cycle's timing.
function(project_realtime_code target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-falign-functions=64>)
  endif()
endfunction()

# project_test_pch()
# One precompiled header of GoogleTest, FlatBuffers and the standard headers
# most tests include, built once by a tiny program and reused by every test
# program: parsing them again is most of a small test's compile time. The
# owner is an executable so that its header is built with the same -fPIE as
# the test programs that reuse it (GCC refuses a header built with -fPIC).
# GCC before 13 loses the headers' own "#pragma GCC diagnostic" lines in a
# precompiled header, so the false positives libstdc++ silences that way
# (-Warray-bounds in std::string's operator+, found by the value-range pass
# of -O2) would come back as warnings in test code built at -O2; below -O2
# (the tests' -Og, the sanitizer presets' -O0) there are none.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND
   NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT PROJECT_TEST_OPT MATCHES "^-O[01g]$")
  set(_project_test_pch_default OFF)
else()
  set(_project_test_pch_default ON)
endif()
option(PROJECT_TEST_PCH "Precompile the common headers of the test programs" ${_project_test_pch_default})
function(project_test_pch)
  if(NOT PROJECT_TEST_PCH OR TARGET project_test_pch)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/test_pch/empty.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Owner of the test programs' precompiled header.\n")
  endif()
  add_executable(project_test_pch ${src})
  target_link_libraries(project_test_pch PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  project_test_code(project_test_pch)
  target_precompile_headers(project_test_pch PRIVATE
    <gtest/gtest.h> <flatbuffers/flatbuffers.h>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set>
    <sstream> <string> <thread> <vector>)
endfunction()

# project_test_tmp_fixture()
# The cases of the test programs run with TMPDIR set to a folder of their
# own run, short and below the system's temporary folder: the first test of
# a run makes it empty, the last one (a fixture cleanup, so also after
# "ctest -R ...") fails with whatever the tests left in it and removes it.
# The folder is the stem below with the process id of the ctest that runs
# (cmake/TestTmp.cmake, testing/src/test_tmpdir.cpp), so runs of one build
# folder at the same time stay apart.
function(project_test_tmp_fixture)
  set(base $ENV{TMPDIR})
  if(NOT base)
    set(base /tmp)
  endif()
  string(MD5 hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${hash}" 0 8 hash)
  set(PROJECT_TEST_TMPDIR ${base}/ctest-${hash} CACHE INTERNAL "temporary folder of the test programs")
  add_test(NAME project_test_tmp_setup
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${PROJECT_TEST_TMPDIR} -DMODE=setup -P ${PROJECT_SOURCE_DIR}/cmake/TestTmp.cmake)
  add_test(NAME project_test_tmp_check
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${PROJECT_TEST_TMPDIR} -DMODE=check -P ${PROJECT_SOURCE_DIR}/cmake/TestTmp.cmake)
  set_tests_properties(project_test_tmp_setup PROPERTIES FIXTURES_SETUP project_test_tmp)
  set_tests_properties(project_test_tmp_check PROPERTIES FIXTURES_CLEANUP project_test_tmp)
endfunction()

# project_add_gtest(<name> SOURCES <src...> LIBS <lib...> [LABELS <label...>])
# A GoogleTest program whose cases CTest runs one by one, in parallel.
# Tests that drive threads carry the label "threads" so the tsan preset can
# select them.
function(project_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads
    test_build_path test_tmpdir test_persistence_folder $<TARGET_NAME_IF_EXISTS:common_log_trace_test_sink>
    $<TARGET_NAME_IF_EXISTS:mov_common_test_seams>)
  project_test_code(${name})
  if(TARGET project_test_pch)
    target_precompile_headers(${name} REUSE_FROM project_test_pch)
    # The shared header is C++ only; C sources of a test build as before.
    foreach(src IN LISTS ARG_SOURCES)
      if(src MATCHES "\\.c$")
        set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  # Without labels no LABELS key at all: an empty value would vanish from
  # the list and make the next key ("TIMEOUT") a label.
  set(properties TIMEOUT 300)
  if(PROJECT_TEST_TMPDIR)
    list(APPEND properties ENVIRONMENT PROJECT_TEST_TMPDIR_STEM=${PROJECT_TEST_TMPDIR} FIXTURES_REQUIRED project_test_tmp)
  endif()
  if(ARG_LABELS)
    string(REPLACE ";" "\\;" labels "${ARG_LABELS}")
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# project_add_benchmark(<name> SOURCES <src...> LIBS <lib...>)
function(project_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads test_build_path test_persistence_folder
    $<TARGET_NAME_IF_EXISTS:common_log_trace_test_sink> $<TARGET_NAME_IF_EXISTS:mov_common_test_seams>)
endfunction()

# project_clang_objects(<out_var> COMPILER <clang++> DIR <folder> FLAGS <flag...>
#                       SOURCES <src...>)
# Compiles each source once into <folder> with the given compiler and flags
# (one build step per source, so they run in parallel and each is cached);
# <out_var> receives the object files in the order of SOURCES. For programs
# that must be built by another compiler than the project's, such as the
# instrumented fuzz targets, which share most of their sources. Calls with
# the same DIR and a source already given reuse its object.
function(project_clang_objects out_var)
  cmake_parse_arguments(ARG "" "COMPILER;DIR" "FLAGS;SOURCES" ${ARGN})
  set(launcher)
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
        ${CCACHE_PROGRAM})
  endif()
  set(objects)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${abs})
    if(rel MATCHES "^\\.\\./")
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    else()
      set(rel "build/${rel}")
    endif()
    set(obj ${ARG_DIR}/${rel}.o)
    get_filename_component(obj_dir ${obj} DIRECTORY)
    file(MAKE_DIRECTORY ${obj_dir})
    # Several programs share sources: the rule for each object is made once.
    get_property(made GLOBAL PROPERTY PROJECT_CLANG_OBJECTS)
    if(NOT obj IN_LIST made)
      set_property(GLOBAL APPEND PROPERTY PROJECT_CLANG_OBJECTS ${obj})
      add_custom_command(
        OUTPUT ${obj}
        COMMAND ${launcher} ${ARG_COMPILER} ${ARG_FLAGS} -MD -MF ${obj}.d -c ${abs} -o ${obj}
        DEPENDS ${abs}
        DEPFILE ${obj}.d
        COMMENT "clang++ ${rel}"
        COMMAND_EXPAND_LISTS
        VERBATIM)
    endif()
    list(APPEND objects ${obj})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# project_path_definitions(<target> <NAME> <path> [<NAME> <path>...])
# Compile definitions of the paths a test or benchmark program needs (its
# programs, bundles, schema and data folders, in the build folder or the
# checkout), each relative to the build folder: the compile commands of two
# checkouts are then the same and share the compiler cache. The program
# makes them absolute with testing_support::buildPath (testing/build_path.h);
# a value may be a ":"-separated list of paths (buildPathList).
function(project_path_definitions target)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name value)
    # The pieces of a list: whole generator expressions (they hold ":"
    # themselves) and the text between the separators.
    string(REGEX MATCHALL "(\\$<[^>]*>|[^:$]|\\$[^<])+" pieces "${value}")
    set(relative)
    foreach(piece IN LISTS pieces)
      list(APPEND relative "$<PATH:RELATIVE_PATH,${piece},${CMAKE_BINARY_DIR}>")
    endforeach()
    list(JOIN relative ":" relative)
    target_compile_definitions(${target} PRIVATE "${name}=\"${relative}\"")
  endwhile()
  target_link_libraries(${target} PRIVATE test_build_path)
endfunction()

# project_git_configure_depends()
# Some bundles carry the branch and commit they were built from, read at
# configure time. The build folder configures again when HEAD moves (a new
# commit, a checkout), so they stay current without a configure step in
# every build.
function(project_git_configure_depends)
  find_package(Git QUIET)
  if(NOT GIT_EXECUTABLE)
    return()
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir --git-common-dir --symbolic-full-name HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE lines RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${lines}")
  list(GET lines 0 git_dir)
  list(GET lines 1 common_dir)
  get_filename_component(common_dir ${common_dir} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  set(files ${git_dir}/HEAD ${common_dir}/packed-refs)
  list(LENGTH lines count)
  if(count GREATER 2)
    list(GET lines 2 ref)
    list(APPEND files ${common_dir}/${ref})
  endif()
  foreach(file IN LISTS files)
    if(EXISTS ${file})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endif()
  endforeach()
endfunction()

# project_copy_files(<target> <folder> [BASE <base>] FILES <file...>)
# Copies the files into <folder> (below it by their path relative to <base>,
# else by name) before <target> is built, one rule per file whose output is
# the copy: a changed file is copied by the next build whatever else is
# rebuilt, and a build with nothing changed copies nothing.
function(project_copy_files target folder)
  cmake_parse_arguments(ARG "" "BASE" "FILES" ${ARGN})
  set(copies)
  foreach(file IN LISTS ARG_FILES)
    if(ARG_BASE)
      file(RELATIVE_PATH name ${ARG_BASE} ${file})
    else()
      get_filename_component(name ${file} NAME)
    endif()
    add_custom_command(OUTPUT ${folder}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${folder}/${name}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND copies ${folder}/${name})
  endforeach()
  get_property(count TARGET ${target} PROPERTY PROJECT_COPY_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY PROJECT_COPY_COUNT ${count})
  add_custom_target(${target}_copies${count} DEPENDS ${copies})
  add_dependencies(${target} ${target}_copies${count})
  set(PROJECT_COPY_TARGET ${target}_copies${count} PARENT_SCOPE)
endfunction()

# project_copy_tree(<target> <from> <to>)
# The files below <from> as project_copy_files copies them below <to>. The
# files are those there at configure time: a new one is copied once a
# CMakeLists.txt changes or the folder is configured again.
function(project_copy_tree target from to)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${from}/*)
  project_copy_files(${target} ${to} BASE ${from} FILES ${files})
  set(PROJECT_COPY_TARGET ${PROJECT_COPY_TARGET} PARENT_SCOPE)
endfunction()
