# Fuzz targets: tests/fuzz/<name>_fuzz.cpp becomes the program fuzz_<name>, built
# with clang's libFuzzer and the address and undefined-behaviour sanitizers (the
# whole tree is compiled with the sanitizers and libFuzzer's coverage hooks, see
# CMakeLists.txt). tests/fuzz/fuzz_support.cpp is shared. The programs link with
# --wrap=exit: the support turns the engine's fatal exits inside an input into
# clean rejections; and with --wrap for Cvar_RegisterVariable, through which the
# reset keeps each variable's first text. tests/fuzz/fuzz_*.cpp are the support
# shared by the targets, with the tests' engine reset
# (tests/support/reset_support.cpp, no gtest in it).
# bash build.sh fuzz [NAME] [SECONDS] builds and runs them.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz build needs clang (CMAKE_CXX_COMPILER=clang++)")
endif()
file(GLOB KELVO_FUZZ_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
add_library(kelvo_fuzz_support STATIC ${KELVO_FUZZ_SUPPORT} ${CMAKE_SOURCE_DIR}/tests/support/reset_support.cpp)
target_link_libraries(kelvo_fuzz_support PUBLIC kelvo_ps2 kelvo_engine kelvo_sim kelvo_kit)
file(GLOB KELVO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
foreach(src IN LISTS KELVO_FUZZ_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  add_executable(fuzz_${name} ${src})
  target_link_libraries(fuzz_${name} PRIVATE kelvo_fuzz_support kelvo_ps2 kelvo_engine kelvo_sim kelvo_kit)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer -Wl,--wrap=exit
                      -Wl,--wrap=_Z21Cvar_RegisterVariableP16console_variable)
endforeach()
