#!/usr/bin/env bash
# One entry point for building, testing and running Kelvo on a Debian machine.
#   bash build.sh test [host|sanitize|mips|all]   configure, build and run the tests
#   bash build.sh run [FRAMES]                    build, write the sample game and run
#                                                 kelvo-vga on it headless (300 frames)
#   bash build.sh bench                           build the benchmarks (build/bench) and run them all
#   bash build.sh callgrind NAME [FILTER]         run bench_NAME under callgrind with fixed
#                                                 iteration counts and print its instruction total
#   bash build.sh deps                            install what the build needs
# Every command installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

packages=(cmake g++ make libgtest-dev libgmock-dev googletest libbenchmark-dev libpng-dev
          g++-mipsel-linux-gnu qemu-user ccache)

deps() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

configure() {  # configure NAME [cmake args...]
  local name=$1; shift
  local launcher=()
  # ccache keeps rebuilds cheap; paths are taken relative to the tree so that other
  # checkouts of it share the cache.
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
  fi
  cmake -S "$top" -B "$top/build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

build_config() {
  case "$1" in
    host)     configure host ;;
    sanitize) configure sanitize -DKELVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" ;;
    mips)     configure mips -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mipsel-toolchain.cmake" ;;
    *) echo "unknown configuration: $1" >&2; exit 2 ;;
  esac
  cmake --build "$top/build/$1" -j "$jobs"
}

test_config() {
  build_config "$1"
  local env=()
  [ "$1" = sanitize ] && env=(ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  (cd "$top/build/$1" && env "${env[@]}" ctest --output-on-failure -j "$jobs" --timeout 600)
}

# Builds the host configuration, writes the sample game with kelvo-content and runs
# kelvo-vga on it in the stand-in (headless) until the stand-in's frame limit ends
# the run. Fails when a step fails or the program does not exit cleanly.
run_engine() {
  local frames=${1:-300}
  build_config host
  local game="$top/build/host/sample"
  rm -rf "$game"
  mkdir -p "$game"
  "$top/build/host/kelvo-content" sample "$game"
  local log="$top/build/host/run.log"
  local status=0
  (cd "$game" && KELVO_MASS="$game" KELVO_FRAMES="$frames" timeout 600 "$top/build/host/kelvo-vga") >"$log" 2>&1 ||
    status=$?
  cat "$log"
  if [ "$status" -ne 0 ]; then
    echo "kelvo-vga failed with status $status" >&2
    exit 1
  fi
  if ! grep -q '^========Kelvo Initialized=========$' "$log"; then
    echo "kelvo-vga did not finish its start-up" >&2
    exit 1
  fi
  echo "kelvo-vga ran $frames frames on the sample game and exited cleanly"
}

# Benchmarks: the host configuration with the bench_* programs, tests left out.
build_bench() {
  configure bench -DKELVO_BENCHMARKS=ON -DKELVO_TESTS=OFF
  cmake --build "$top/build/bench" -j "$jobs"
}

run_benchmarks() {
  build_bench
  local program
  for program in "$top"/build/bench/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program"
  done
}

# One benchmark program (optionally only the benchmarks matching FILTER) under
# callgrind. KELVO_BENCH_FIXED makes every benchmark run a fixed number of
# iterations, so the instruction count repeats exactly from run to run.
run_callgrind() {
  local name=${1:?usage: bash build.sh callgrind NAME [FILTER]} filter=${2:-}
  packages+=(valgrind)
  deps
  build_bench
  local program="$top/build/bench/bench_$name"
  [ -x "$program" ] || { echo "no benchmark program bench_$name" >&2; exit 2; }
  local out="$top/build/bench/callgrind.out.$name"
  local args=(--benchmark_min_time=0.01)
  [ -n "$filter" ] && args+=("--benchmark_filter=$filter")
  KELVO_BENCH_FIXED=1 valgrind -q --tool=callgrind --callgrind-out-file="$out" "$program" "${args[@]}"
  echo "functions with the most instructions of their own:"
  callgrind_annotate "$out" 2>/dev/null |
    awk '/file:function/ { on = 1; getline; next } on && NF { print; if (++n == 15) exit }' || true
  echo "bench_$name${filter:+ ($filter)}: $(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out") instructions (Ir)"
  # A program may list the stages of its work in tests/bench/NAME_stages.txt.
  local stages="$top/tests/bench/${name}_stages.txt"
  [ -f "$stages" ] && [ -z "$filter" ] && callgrind_annotate --inclusive=yes "$out" 2>/dev/null |
    awk -v list="$stages" -f "$top/tests/bench/stages.awk"
  return 0
}

cmd=${1:-test}
case "$cmd" in
  deps) deps ;;
  test)
    deps
    what=${2:-all}
    if [ "$what" = all ]; then
      for c in host sanitize mips; do test_config "$c"; done
    else
      test_config "$what"
    fi ;;
  build) deps; build_config "${2:-host}" ;;
  run) deps; run_engine "${2:-300}" ;;
  bench) deps; run_benchmarks ;;
  callgrind) run_callgrind "${@:2}" ;;
  *) echo "usage: bash build.sh test [host|sanitize|mips|all] | build [CONFIG] | run [FRAMES] | bench | callgrind NAME [FILTER] | deps" >&2; exit 2 ;;
esac
