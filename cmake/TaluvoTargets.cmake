# One static library per source folder; every .cpp in the folder belongs to it,
# so adding a file never needs a CMake edit.
function(taluvo_library name folder)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _sources)
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  taluvo_warnings(${name})
  taluvo_common_headers(${name})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
  taluvo_tidy_unit(${name})
endfunction()

# clang-tidy spends most of its time on a translation unit walking the
# standard headers it includes, once per unit. In the batched build,
# scripts/check-tidy therefore reads each library as one unit: a generated
# file that includes all of the library's sources, compiled with the
# library's flags. It is only listed in the compile database, never built.
# The files of one library must therefore not define one file-local name
# twice, which also lets the build cut its batches anywhere.
function(taluvo_tidy_unit target)
  if(NOT TALUVO_UNITY)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  set(_text "// Every source of ${target}, for clang-tidy; generated, never compiled.\n")
  foreach(_source IN LISTS _sources)
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND _text "#include \"${_source}\"\n")
  endforeach()
  set(_unit ${CMAKE_CURRENT_BINARY_DIR}/tidy/${target}.cxx)
  file(GENERATE OUTPUT ${_unit} CONTENT "${_text}")
  add_library(${target}_tidy OBJECT EXCLUDE_FROM_ALL ${_unit})
  set_target_properties(${target}_tidy PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${target}_tidy PRIVATE ${target})
  target_include_directories(${target}_tidy PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_compile_options(${target}_tidy PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
endfunction()

# Most of a translation unit's compile time is spent parsing the standard
# headers; each library parses the common ones once, into a precompiled header.
function(taluvo_common_headers target)
  if(TALUVO_PCH)
    target_precompile_headers(${target} PRIVATE
      <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
      <filesystem> <functional> <limits> <map> <memory> <optional> <string>
      <string_view> <utility> <vector>)
  endif()
endfunction()

function(taluvo_warnings target)
  # With TALUVO_WERROR (the test build of make test) a warning in our own code
  # fails the build. The libraries' headers (GoogleTest, Benchmark, Qt,
  # OpenBLAS) are system headers and never warn here.
  if(TALUVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TALUVO_UNITY)
    # In a batch every file sees its neighbours' file-local names (and g++
    # takes the included files for headers), so a local that shadows a
    # namespace-scope name or a member, and the linkage warnings, are there
    # about names the files never share; the per-file builds keep them. A
    # local or parameter that shadows another local or parameter (a lambda's
    # inside a function or a macro's body) is one file's alone: g++ warns of
    # it in the batches too (-Wshadow=local), so that the batched build of
    # make test fails on it as a per-file build does.
    # g++ alone knows these two flags (clang refuses them).
    target_compile_options(${target} PRIVATE -Wall -Wextra
                                             $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage -Wshadow=local>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  endif()
  # GCC 12, optimising, follows a string of more than 15 characters into the
  # branch of std::string's move constructor that copies the in-place
  # buffer, a branch no string that long ever takes, and reports the copy as
  # out of bounds (array-bounds), as reading past the buffer
  # (stringop-overread) or writing past it (stringop-overflow); it likewise
  # follows a literal assigned to a string into the branch for a source
  # inside the string itself. A push_back of a long literal, a long string
  # built with +, a one-letter assignment fail a Release build under
  # warnings as errors with nothing at fault. Only GCC 12 is known to
  # do so here, so later compilers keep the warnings, and so do the builds
  # that do not optimise that far (Debug, as make test builds, and a build
  # of no type).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
                           "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wno-array-bounds;-Wno-stringop-overread;-Wno-stringop-overflow>")
  endif()
endfunction()

# One test executable per folder under tests/:
#   taluvo_test(name folder libraries... [SHARDS n] [COST seconds]
#               [ENVIRONMENT VARIABLE=value...])
# SHARDS splits a long executable's tests among n CTest entries (name_1 ..
# name_n, GoogleTest's sharding), so that CTest can run them beside each
# other and beside the other executables: on two cores one long executable
# otherwise runs alone at the end. COST is about the time its tests take, in
# seconds under the sanitizers; a fresh build has no timings of its own, and
# CTest starts the costly entries first. ENVIRONMENT adds variables to the
# tests' environment.
function(taluvo_test name folder)
  cmake_parse_arguments(PARSE_ARGV 2 _test "" "SHARDS;COST" "ENVIRONMENT")
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  taluvo_warnings(${name})
  # The test build optimises the libraries (-Og) because the tests spend their
  # time in them. The test files themselves are mostly assertion macros, which
  # -Og makes a fifth slower to compile and hardly faster to run: they compile
  # unoptimised, under the same sanitizers.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  # GCC 12 warns, optimising, that the standard library's own string
  # insertions ("m" + std::to_string(i), a string assigned a literal) may copy
  # overlapping memory; the tests, full of such strings, fail on it in a
  # Release build under warnings as errors with nothing of theirs at fault.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-restrict)
  endif()
  # Unoptimised, the undefined-behaviour sanitizer's null, alignment and
  # dynamic-type checks on every member access and reference take a third of
  # a test file's compile time (a batch of the app tests: 36 s, 25 s
  # without them). In the test files they find nothing the address
  # sanitizer and the processor do not: a null access faults, and x86 reads
  # misaligned data. The program's own code keeps every check, and the test
  # files keep the arithmetic ones (overflow, shifts, conversions, bounds).
  if(TALUVO_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=vptr,alignment,null)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${_test_UNPARSED_ARGUMENTS} taluvo_testsupport GTest::gtest
                                        Threads::Threads)
  # Every test file includes GoogleTest; compiling its headers once per
  # executable keeps the sanitizer build short.
  if(TALUVO_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <algorithm> <cmath> <functional>
                              <memory> <string> <vector> <filesystem>)
  endif()
  set(_data "TALUVO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/fixtures" ${_test_ENVIRONMENT})
  if(NOT _test_COST)
    set(_test_COST 0)
  endif()
  # With TALUVO_TEST_SHUFFLE every run takes the cases in an order of its
  # own, from a seed GoogleTest takes from the clock and the tests' main
  # prints ("[ SHUFFLE  ]"), so that state one case leaves for the next
  # shows, and can be run again. Shards are cut from the cases in their
  # written order before the shuffle: each entry runs the same cases in
  # every run. `make test` (and so CI) turns it on; a build of one's own
  # keeps the written order unless asked.
  set(_order)
  if(TALUVO_TEST_SHUFFLE)
    set(_order --gtest_shuffle)
  endif()
  if(NOT _test_SHARDS OR _test_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 ${_order}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_data}" COST ${_test_COST})
    return()
  endif()
  math(EXPR _last "${_test_SHARDS} - 1")
  math(EXPR _cost "${_test_COST} / ${_test_SHARDS}")
  foreach(_shard RANGE ${_last})
    math(EXPR _number "${_shard} + 1")
    add_test(NAME ${name}_${_number} COMMAND ${name} --gtest_brief=1 ${_order}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}_${_number} PROPERTIES
      ENVIRONMENT "${_data};GTEST_TOTAL_SHARDS=${_test_SHARDS};GTEST_SHARD_INDEX=${_shard}"
      COST ${_cost})
  endforeach()
endfunction()

# One benchmark executable per folder under bench/, with the strict main of
# bench/support/BenchMain.h: the folder defines the stand-ins it installs.
function(taluvo_bench name folder)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  taluvo_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} taluvo_bench_main taluvo_nowindow
                                        benchmark::benchmark)
  # Each bench file is a program of its own with its own constants; only the
  # libraries are compiled in batches.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
endfunction()
