# One test program per test source: tests/<folder>/<name>_test.cpp becomes
# <folder>_<name>_test. On the host, CTest runs each discovered case in its own
# process; the support's main (tests/support/test_main.cpp) and its engine reset
# let a program also run whole, its cases one after another in one process. The
# sanitizer and MIPS builds run each program whole, its cases shuffled, as one
# CTest test (KELVO_TESTS_WHOLE): one process a program instead of one a case,
# which under the emulator is most of the tests' time.

if(CMAKE_CROSSCOMPILING)
  # Debian's googletest package installs the sources; the cross build compiles them.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(KELVO_GTEST_LIBS gtest gmock)
else()
  find_package(GTest REQUIRED)
  set(KELVO_GTEST_LIBS GTest::gtest GTest::gmock)
endif()
include(GoogleTest)

if(KELVO_SANITIZE OR CMAKE_CROSSCOMPILING)
  set(KELVO_TESTS_WHOLE_DEFAULT ON)
else()
  set(KELVO_TESTS_WHOLE_DEFAULT OFF)
endif()
option(KELVO_TESTS_WHOLE "Run each test program whole as one CTest test" ${KELVO_TESTS_WHOLE_DEFAULT})

# The tests' own sources (not the engine, which keeps its configuration's
# optimization) are compiled for debugging, -Og: they compile in half the time of
# -O2 and step through in a debugger as written. The test framework and the
# standard headers the tests use most are compiled once into a precompiled header
# that every test source shares. Sharing it needs the same flags on every test
# target, the source folder's definition included.
set(KELVO_TEST_OPTIONS -Og)
set(KELVO_TEST_PCH <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <cstdio> <cstdlib> <cstring>
                   <filesystem> <functional> <map> <set> <string> <vector>)
file(WRITE ${CMAKE_BINARY_DIR}/kelvo_test_pch.cpp "// the tests' precompiled header is built with this\n")
add_library(kelvo_test_pch STATIC ${CMAKE_BINARY_DIR}/kelvo_test_pch.cpp)
target_link_libraries(kelvo_test_pch PUBLIC kelvo_ps2 kelvo_engine kelvo_sim ${KELVO_GTEST_LIBS})
target_compile_definitions(kelvo_test_pch PUBLIC KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_compile_options(kelvo_test_pch PUBLIC ${KELVO_TEST_OPTIONS})
target_precompile_headers(kelvo_test_pch PRIVATE ${KELVO_TEST_PCH})

file(GLOB KELVO_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(kelvo_test_support STATIC ${KELVO_TEST_SUPPORT})
target_link_libraries(kelvo_test_support PUBLIC kelvo_test_pch kelvo_ps2 kelvo_engine kelvo_sim ${KELVO_GTEST_LIBS})
target_precompile_headers(kelvo_test_support REUSE_FROM kelvo_test_pch)

file(GLOB_RECURSE KELVO_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
foreach(src IN LISTS KELVO_TEST_SOURCES)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${src})
  string(REGEX REPLACE "\\.cpp$" "" name ${rel})
  string(REPLACE "/" "_" name ${name})
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE kelvo_test_support kelvo_ps2 kelvo_engine kelvo_sim ${KELVO_GTEST_LIBS})
  target_link_libraries(${name} PRIVATE kelvo_kit)
  target_precompile_headers(${name} REUSE_FROM kelvo_test_pch)
  if(KELVO_TESTS_WHOLE)
    # A failure prints the order's seed: --gtest_random_seed=N repeats it.
    add_test(NAME ${name} COMMAND ${name} --gtest_shuffle WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testrun)
    set_tests_properties(${name} PROPERTIES TIMEOUT 1200)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testrun
                         PROPERTIES TIMEOUT 300)
  endif()
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testrun)

# ---------------------------------------------------------------------------
# The engine reset (tests/support/reset_support.cpp), a block of its own: the
# programs that link the support register console variables through its wrapper,
# which keeps each variable's first text for the reset.
set(KELVO_RESET_WRAP "LINKER:--wrap=_Z21Cvar_RegisterVariableP16console_variable")
target_link_options(kelvo_test_support INTERFACE ${KELVO_RESET_WRAP})

# The guard against a forgotten reset: every writable global of the engine's
# libraries is put back by the reset or listed as needing nothing
# (tests/support/reset_globals.txt). Host build only: the cross build's and the
# sanitizers' objects hold globals of their own.
if(NOT CMAKE_CROSSCOMPILING AND NOT KELVO_SANITIZE)
  add_test(NAME reset_guard
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/reset_guard.sh ${CMAKE_NM}
                   ${CMAKE_SOURCE_DIR}/tests/support/reset_globals.txt
                   ${CMAKE_SOURCE_DIR}/tests/support/reset_support.cpp
                   $<TARGET_FILE:kelvo_engine> $<TARGET_FILE:kelvo_ps2>)
endif()
