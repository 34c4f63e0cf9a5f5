# One test program per test source: tests/<folder>/<name>_test.cpp becomes
# <folder>_<name>_test. CTest runs each discovered case in its own process; the
# support's main (tests/support/test_main.cpp) and its engine reset let a program
# also run whole, its cases one after another in one process.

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

file(GLOB KELVO_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
if(KELVO_TEST_SUPPORT)
  add_library(kelvo_test_support STATIC ${KELVO_TEST_SUPPORT})
  target_link_libraries(kelvo_test_support PUBLIC kelvo_ps2 kelvo_engine kelvo_sim ${KELVO_GTEST_LIBS})
  set(KELVO_SUPPORT_LIB kelvo_test_support)
endif()

file(GLOB_RECURSE KELVO_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
foreach(src IN LISTS KELVO_TEST_SOURCES)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${src})
  string(REGEX REPLACE "\\.cpp$" "" name ${rel})
  string(REPLACE "/" "_" name ${name})
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${KELVO_SUPPORT_LIB} kelvo_ps2 kelvo_engine kelvo_sim ${KELVO_GTEST_LIBS})
  target_link_libraries(${name} PRIVATE kelvo_kit)
  target_compile_definitions(${name} PRIVATE KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testrun
                       PROPERTIES TIMEOUT 300)
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testrun)

# ---------------------------------------------------------------------------
# The engine reset (tests/support/reset_support.cpp), a block of its own: the
# programs that link the support register console variables through its wrapper,
# which keeps each variable's first text for the reset.
set(KELVO_RESET_WRAP "LINKER:--wrap=_Z21Cvar_RegisterVariableP16console_variable")
if(TARGET kelvo_test_support)
  target_link_options(kelvo_test_support INTERFACE ${KELVO_RESET_WRAP})
endif()

# The guard against a forgotten reset: every writable global of the engine's
# libraries is put back by the reset or listed as needing nothing
# (tests/support/reset_globals.txt). Host build only: the cross build's and the
# sanitizers' objects hold globals of their own.
if(TARGET kelvo_test_support AND NOT CMAKE_CROSSCOMPILING AND NOT KELVO_SANITIZE)
  add_test(NAME reset_guard
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/support/reset_guard.sh ${CMAKE_NM}
                   ${CMAKE_SOURCE_DIR}/tests/support/reset_globals.txt
                   ${CMAKE_SOURCE_DIR}/tests/support/reset_support.cpp
                   $<TARGET_FILE:kelvo_engine> $<TARGET_FILE:kelvo_ps2>)
endif()
