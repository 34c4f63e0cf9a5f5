# Benchmarks: tests/bench/<name>_bench.cpp becomes the program bench_<name>, built on
# the host only, linked with the engine, the stand-in, the content kit and the
# benchmark's own main. tests/bench/*_support.cpp (memory start-up, the renderer's
# sample-level set-up) is shared.
# Speed is measured here and with callgrind (bash build.sh bench / callgrind),
# never in unit tests.
find_package(benchmark REQUIRED)
file(GLOB KELVO_BENCH_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/*_support.cpp)
add_library(kelvo_bench_support STATIC ${KELVO_BENCH_SUPPORT})
target_link_libraries(kelvo_bench_support PUBLIC kelvo_ps2 kelvo_engine kelvo_sim kelvo_kit)
file(GLOB KELVO_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/bench/*_bench.cpp)
foreach(src IN LISTS KELVO_BENCH_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_bench$" "" name ${name})
  add_executable(bench_${name} ${src})
  target_link_libraries(bench_${name} PRIVATE kelvo_bench_support kelvo_ps2 kelvo_engine kelvo_sim
                        kelvo_kit benchmark::benchmark benchmark::benchmark_main)
endforeach()
