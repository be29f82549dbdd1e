# Shared machinery for the project's libraries.
#
# kiln_library(NAME <name>
#              [DEPS <public targets>...] [PRIVATE_DEPS <targets or libs>...]
#              [PKG_REQUIRES <pkg-config modules>...] [PKG_LIBS <-l flags>...]
#              [TEST_DEPS <targets>...] [TEST_PCH <headers>...]
#              [OPTIMISED_UNDER_SANITIZERS])
#
# Called from a library directory laid out as include/ (public headers), src/
# (sources, private headers), tests/ (GoogleTest), bench/ (Google Benchmark,
# one program per file) and examples/ (one program per file). It builds a
# shared library with hidden visibility, a SONAME, an export header
# "<name>_export.h" defining <NAME>_EXPORT, install rules, a pkg-config file
# and a CMake package config. The library and its users are compiled as C++20.
#
# PKG_REQUIRES names the pkg-config modules whose headers the library's public
# headers include (their compiler flags reach every user); a dependency used
# by the sources only belongs in PRIVATE_DEPS and PKG_LIBS.
#
# The test program's sources share one precompiled header: GoogleTest, the
# common standard headers and the TEST_PCH headers (the library's heavy public
# headers, as <Dir/Header.hpp>). Tests are compiled with -Wshadow.
#
# TEST_COST is the CTest COST of each shard of the test program: ctest -j
# starts the costlier cases first, so that a long program does not start last
# and leave the other cores idle at the end (a fresh build has no record of
# earlier run times).
#
# OPTIMISED_UNDER_SANITIZERS compiles the library at -O1 in the sanitizer
# builds of the build type CI (-O0 otherwise there): for a library whose tests
# spend their time in its own code, which the optimiser makes several times
# faster while the sanitizers check it as much.
#
# With KILN_UNITY_LIBRARIES the library's sources are compiled as unity
# sources of a few files each: they share the parsing of their headers and
# the instantiation of the same templates, about half the compile time.
# With KILN_UNITY_TESTS the test program's sources are compiled likewise,
# KILN_UNITY_TEST_BATCH files to a unity source, which saves about a third of
# their compile time; each test file therefore keeps its names (and its
# using-directives) in a namespace of its own, so that files compiled together
# do not see each other's.
include(GenerateExportHeader)

set(KILN_VERSION ${PROJECT_VERSION})
set(KILN_SOVERSION ${PROJECT_VERSION_MAJOR})
set(KILN_TEST_SHARDS 4 CACHE STRING "CTest cases each library's test program is split into")
set(KILN_UNITY_TEST_BATCH 8 CACHE STRING "Test sources per unity source with KILN_UNITY_TESTS")
# Precompiled for every test program.
set(KILN_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <atomic> <chrono> <functional> <map>
    <memory> <optional> <string> <string_view> <thread> <utility> <variant> <vector>)

function(kiln_library)
  cmake_parse_arguments(ARG "OPTIMISED_UNDER_SANITIZERS" "NAME;TEST_COST"
                        "DEPS;PRIVATE_DEPS;PKG_REQUIRES;PKG_LIBS;TEST_DEPS;TEST_PCH" ${ARGN})
  set(name ${ARG_NAME})
  if(NOT ARG_TEST_COST)
    set(ARG_TEST_COST 0)
  endif()
  string(TOUPPER ${name} upper)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  add_library(${name} SHARED ${sources})
  if(KILN_UNITY_LIBRARIES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  endif()
  if(ARG_OPTIMISED_UNDER_SANITIZERS AND (KILN_SANITIZE OR KILN_TSAN)
     AND CMAKE_BUILD_TYPE STREQUAL "CI")
    target_compile_options(${name} PRIVATE -O1)
  endif()
  add_library(Kiln::${name} ALIAS ${name})
  set(export_dir ${CMAKE_CURRENT_BINARY_DIR}/export)
  generate_export_header(${name} BASE_NAME ${name}
                         EXPORT_FILE_NAME ${export_dir}/${name}_export.h)
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<BUILD_INTERFACE:${export_dir}>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Exported with the target, so an installed library asks its users for C++20.
  target_compile_features(${name} PUBLIC cxx_std_20)
  # Installed, the library finds the project's libraries it needs beside
  # itself, from whatever prefix: a program linked with --as-needed records
  # only the libraries it calls, and the loader looks for theirs through
  # their own run paths.
  set_target_properties(${name} PROPERTIES
    VERSION ${KILN_VERSION} SOVERSION ${KILN_SOVERSION}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN")
  set_property(GLOBAL APPEND PROPERTY KILN_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY KILN_INCLUDE_DIRS
               ${CMAKE_CURRENT_SOURCE_DIR}/include ${export_dir})

  # Installation: library, headers, CMake package and pkg-config file.
  install(TARGETS ${name} EXPORT ${name}Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${export_dir}/${name}_export.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT ${name}Targets NAMESPACE Kiln::
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  # Dependencies of the installed package: the project's own libraries by
  # their package names, the thread library through FindThreads.
  set(dep_lines "include(CMakeFindDependencyMacro)\n")
  set(requires "")
  get_property(own GLOBAL PROPERTY KILN_LIBRARIES)
  foreach(dep ${ARG_DEPS})
    string(REGEX REPLACE "^Kiln::" "" bare ${dep})
    if(bare IN_LIST own)
      string(APPEND dep_lines "find_dependency(${bare})\n")
      list(APPEND requires ${bare})
    elseif(dep STREQUAL "Threads::Threads")
      string(APPEND dep_lines "find_dependency(Threads)\n")
    endif()
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake.in
       "@PACKAGE_INIT@\n${dep_lines}include(\"\${CMAKE_CURRENT_LIST_DIR}/${name}Targets.cmake\")\n")
  configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
    VERSION ${KILN_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  string(JOIN ", " requires_text ${requires})
  string(JOIN ", " requires_private_text ${ARG_PKG_REQUIRES})
  string(JOIN " " libs_private ${ARG_PKG_LIBS})
  # The prefix is found from the file's own place, so an installed tree can move.
  file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc
"prefix=\${pcfiledir}/${pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: ${name}
Description: ${name} library
Version: ${KILN_VERSION}
Requires: ${requires_text}
Requires.private: ${requires_private_text}
Libs: -L\${libdir} -l${name}
Libs.private: ${libs_private}
Cflags: -I\${includedir} -std=c++20
")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  # Tests: one GoogleTest program per library.
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(KILN_TESTS AND test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} kiln_testsupport
                                                GTest::gtest GTest::gtest_main)
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${name}_tests PRIVATE
      KILN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KILN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_compile_options(${name}_tests PRIVATE -Wshadow)
    target_precompile_headers(${name}_tests PRIVATE ${KILN_TEST_PCH_HEADERS} ${ARG_TEST_PCH})
    # The test programs leave out UndefinedBehaviorSanitizer's dynamic type
    # check, which checks every member access of a polymorphic type and makes
    # their compilation half as long again; the libraries keep it, and
    # AddressSanitizer still checks every access of a destroyed object.
    if(KILN_SANITIZE)
      target_compile_options(${name}_tests PRIVATE -fno-sanitize=vptr)
    endif()
    if(KILN_UNITY_TESTS)
      set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON
                                                     UNITY_BUILD_BATCH_SIZE ${KILN_UNITY_TEST_BATCH})
    endif()
    # The program runs as a few CTest cases, each a shard of its tests: one
    # process per test would spend most of the run starting processes.
    foreach(shard RANGE 1 ${KILN_TEST_SHARDS})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}_tests.${shard} COMMAND ${name}_tests --gtest_brief=1)
      set_tests_properties(${name}_tests.${shard} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${KILN_TEST_SHARDS};GTEST_SHARD_INDEX=${index}"
        TIMEOUT 600 LABELS ${name} COST ${ARG_TEST_COST})
    endforeach()
  endif()

  # Benchmarks: one program per file.
  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(KILN_BENCHMARKS)
    foreach(src ${bench_sources})
      get_filename_component(stem ${src} NAME_WE)
      add_executable(${name}_bench_${stem} ${src})
      target_link_libraries(${name}_bench_${stem} PRIVATE ${name} ${ARG_TEST_DEPS} kiln_testsupport
                                                          benchmark::benchmark)
      target_include_directories(${name}_bench_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
      # The sanitizer builds build the benchmarks to check that they compile
      # and link, and never run them: their code is not instrumented there,
      # which would cost compile time and check nothing.
      if(KILN_SANITIZE OR KILN_TSAN)
        target_compile_options(${name}_bench_${stem} PRIVATE -fno-sanitize=all)
      endif()
    endforeach()
  endif()

  # Examples: one program per file, named after the file.
  file(GLOB example_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/examples/*.cpp)
  foreach(src ${example_sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${stem} ${src})
    target_link_libraries(${stem} PRIVATE ${name})
    set_property(GLOBAL APPEND PROPERTY KILN_PROGRAMS ${stem})
  endforeach()
endfunction()

# kiln_install_program(<target>)
#
# Installs a program of the project into the install's bin directory, with
# the run path that finds the libraries in the install's lib directory (its
# place relative to the bin directory, so that the install can move).
function(kiln_install_program target)
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# kiln_compile_test(NAME <test name> SOURCE <file> [EXPECT_FAIL <regex>]
#                   [FLAGS <compiler flags>...])
#
# A CTest case that compiles SOURCE (syntax and templates only, nothing is
# linked) against every library's public headers, with FLAGS added. With
# EXPECT_FAIL the compilation must fail and its diagnostics must match the
# regex; without it the compilation must succeed.
function(kiln_compile_test)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;EXPECT_FAIL" "FLAGS" ${ARGN})
  if(NOT KILN_TESTS)
    return()
  endif()
  get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
  add_test(NAME ${ARG_NAME}
    COMMAND ${CMAKE_COMMAND}
      -DCXX=${CMAKE_CXX_COMPILER}
      -DSOURCE=${source}
      "-DINCLUDES=$<JOIN:$<GENEX_EVAL:$<TARGET_PROPERTY:kiln,KILN_ALL_INCLUDES>>,;>"
      "-DEXPECT_FAIL=${ARG_EXPECT_FAIL}"
      "-DFLAGS=${ARG_FLAGS}"
      -P ${PROJECT_SOURCE_DIR}/cmake/CompileTest.cmake)
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 300 LABELS compile)
endfunction()

# kiln_consumer_test(NAME <test name> SOURCE_DIR <project directory>)
#
# A CTest case that installs this build into a fresh prefix, then configures,
# builds and runs the project in SOURCE_DIR against it, once with this
# build's compiler and once with the other one (clang++ beside g++, g++
# beside clang). The project finds the libraries by find_package
# (CMAKE_PREFIX_PATH is the prefix) or by pkg-config (whose search is limited
# to the prefix), and registers its programs as its own CTest cases, which run
# with no LD_LIBRARY_PATH; the test passes when the builds and all of those
# pass.
function(kiln_consumer_test)
  cmake_parse_arguments(ARG "" "NAME;SOURCE_DIR" "" ${ARGN})
  if(NOT KILN_TESTS)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    find_program(KILN_OTHER_CXX NAMES clang++ clang++-14 REQUIRED)
  else()
    find_program(KILN_OTHER_CXX NAMES g++ REQUIRED)
  endif()
  find_program(KILN_PKG_CONFIG NAMES pkg-config REQUIRED)
  add_test(NAME ${ARG_NAME}
    COMMAND ${CMAKE_COMMAND}
      -DBINARY_DIR=${PROJECT_BINARY_DIR}
      -DSOURCE_DIR=${ARG_SOURCE_DIR}
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}
      -DCXX=${CMAKE_CXX_COMPILER}
      -DOTHER_CXX=${KILN_OTHER_CXX}
      -DPKG_CONFIG=${KILN_PKG_CONFIG}
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCTEST=${CMAKE_CTEST_COMMAND}
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/ConsumerTest.cmake)
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 600 LABELS consumer)
endfunction()
