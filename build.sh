#!/usr/bin/env bash
# One entry point for building, testing and running Kelvo on a Debian machine.
#   bash build.sh test [host|sanitize|mips|all]   configure, build and run the tests, then
#                                                 print one summary line per configuration
#   bash build.sh run [FRAMES]                    build kelvo-vga and kelvo-content (build/run),
#                                                 write the sample game and run kelvo-vga on it
#                                                 headless for FRAMES frames (300)
#   bash build.sh demo [FRAMES]                   what run does, then kelvo-vga records FRAMES frames
#                                                 of a walk as build/run/sample/ov1/demo1.dem, plays
#                                                 it back and plays it as a time demo (frames per second)
#   bash build.sh build [CONFIG]                  configure and build one configuration (host)
#   bash build.sh bench                           build the benchmarks (build/bench) and run them all
#   bash build.sh callgrind NAME [FILTER]         run bench_NAME under callgrind with fixed
#                                                 iteration counts and print its instruction total
#   bash build.sh fuzz [NAME] [SECONDS]           build the fuzz targets with clang (build/fuzz), write
#                                                 their seeds and run fuzz_NAME (every target when NAME
#                                                 is "all" or left out) for SECONDS each (60); fails for
#                                                 a target whose seeds cover no more than an empty input
#   bash build.sh deps                            install what every command needs
# Every command installs what it needs and is missing first, and nothing more.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Debian packages by use. Running the engine needs only the first list.
run_packages=(cmake g++ make libpng-dev ccache)
test_packages=(libgtest-dev libgmock-dev googletest)
mips_packages=(g++-mipsel-linux-gnu qemu-user)
bench_packages=(libbenchmark-dev)
fuzz_packages=(clang libclang-rt-14-dev)

deps() {  # deps PACKAGE...: installs those that are missing
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # A freshly started machine often updates its package lists or installs
  # upgrades on its own for a while: wait up to 5 minutes in all for the package
  # manager's locks rather than fail at once. apt waits for the dpkg lock itself
  # (DPkg::Lock::Timeout, saying so on standard output) but not for the lists lock
  # that "update" takes nor the archives lock of the download: a step that fails
  # on one of those is tried again. sudo resets the environment: the setting goes
  # on the command it runs. apt's errors are shown once the step ends.
  local deadline=$((SECONDS + 300)) errors step status held said=""
  errors=$(mktemp)
  for step in update install; do
    local args=(update)
    [ "$step" = install ] && args=(install -y "${missing[@]}")
    while :; do
      status=0
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q \
        -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "${args[@]}" 2>"$errors" ||
        status=$?
      held=""
      [ "$status" -eq 0 ] || held=$(grep -m1 -E '/(lists|archives)/lock|/dpkg/lock' "$errors" || true)
      if [ -z "$held" ] || [ "$SECONDS" -ge "$deadline" ]; then break; fi
      if [ "$held" != "$said" ]; then
        echo "apt-get $step waits for another program to release the package manager's lock," \
          "$((deadline - SECONDS)) s at most: $held"
        said=$held
      fi
      sleep 5
    done
    cat "$errors" >&2
    if [ "$status" -ne 0 ]; then
      rm -f "$errors"
      [ -z "$held" ] || echo "apt-get $step gave up waiting for the package manager's lock" >&2
      exit "$status"
    fi
  done
  rm -f "$errors"
}

config_deps() {  # the packages a configuration needs
  case "$1" in
    host|sanitize) deps "${run_packages[@]}" "${test_packages[@]}" ;;
    mips) deps "${run_packages[@]}" "${test_packages[@]}" "${mips_packages[@]}" ;;
    *) echo "unknown configuration: $1" >&2; exit 2 ;;
  esac
}

configure() {  # configure NAME [cmake args...]
  local name=$1; shift
  local launcher=()
  # ccache keeps rebuilds cheap; paths are taken relative to the tree so that other
  # checkouts of it share the cache.
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # The tests' precompiled header: ccache may take it when its text is unchanged.
    export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
  fi
  cmake -S "$top" -B "$top/build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}

build_config() {
  case "$1" in
    host)     configure host || return ;;
    sanitize) configure sanitize -DKELVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" || return ;;
    mips)     configure mips -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mipsel-toolchain.cmake" || return ;;
    *) echo "unknown configuration: $1" >&2; exit 2 ;;
  esac
  cmake --build "$top/build/$1" -j "$jobs"
}

summary=()

# Builds and tests one configuration and adds its line to the summary: the
# tests passed and the time the build and the tests took. Gives ctest's status.
test_config() {
  local start=$SECONDS
  # Called as a condition, where errexit does not hold: each failure is checked here.
  if ! build_config "$1"; then
    summary+=("$1: the build failed ($((SECONDS - start)) s)")
    return 1
  fi
  local env=()
  [ "$1" = sanitize ] && env=(ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
  local log="$top/build/$1/ctest.log" status=0
  (cd "$top/build/$1" && env "${env[@]}" ctest --output-on-failure -j "$jobs" --timeout 600) 2>&1 | tee "$log" ||
    status=$?
  local result
  result=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  # The host's programs also run whole, so that their cases stay independent of
  # one another within a process, as they are when a developer runs one.
  if [ "$1" = host ] && [ "$status" -eq 0 ]; then
    if run_whole "$top/build/host"; then
      result="$result; every test program passed run whole, shuffled"
    else
      status=1
      result="$result; a test program failed run whole (its seed above)"
    fi
  fi
  summary+=("$1: ${result:-no test result} (build and tests $((SECONDS - start)) s)")
  return "$status"
}

# Runs every test program of a build whole, once, its cases shuffled, as many at
# a time as there are cores. A program that fails prints its seed (gtest's
# "Randomizing tests' orders with a seed of N": --gtest_random_seed=N repeats the
# order) and its failures. Fails when one does.
run_whole() {  # run_whole BUILD_DIR
  local dir=$1 logs
  logs=$(mktemp -d)
  # shellcheck disable=SC2016
  find "$dir" -maxdepth 1 -name '*_test' -type f -perm -u+x -printf '%f\n' | sort |
    (cd "$dir/testrun" && xargs -P "$jobs" -I{} sh -c \
      'timeout 1200 ../{} --gtest_shuffle >"$0/{}.log" 2>&1 || echo {}' "$logs") >"$logs/failed"
  local program status=0
  while read -r program; do
    status=1
    echo "== $program failed run whole:"
    grep -m1 'Randomizing tests' "$logs/$program.log" || true
    grep -E '^\[  FAILED  \]|Failure$|Sys_Error|Sim:|ERROR|Segmentation' "$logs/$program.log" | head -40 || true
  done <"$logs/failed"
  rm -rf "$logs"
  return "$status"
}

print_summary() {
  local line
  echo "== summary"
  for line in "${summary[@]}"; do echo "$line"; done
}

run_tests() {  # run_tests host|sanitize|mips|all
  local configs=("$1") c
  [ "$1" = all ] && configs=(host sanitize mips)
  for c in "${configs[@]}"; do config_deps "$c"; done
  for c in "${configs[@]}"; do
    if ! test_config "$c"; then
      print_summary
      echo "the $c configuration failed" >&2
      exit 1
    fi
  done
  print_summary
}

# A frame count: a whole number from 1 to 2147483647 (the stand-in's own limit).
check_frames() {  # check_frames COMMAND FRAMES
  if ! [[ $2 =~ ^[0-9]{1,10}$ ]] || [ "$((10#$2))" -lt 1 ] || [ "$((10#$2))" -gt 2147483647 ]; then
    echo "bash build.sh $1: FRAMES must be a whole number of frames from 1 to 2147483647, not \"$2\"" >&2
    exit 2
  fi
}

# Builds kelvo-vga and kelvo-content only (build/run: the host compiler, no tests),
# writes the sample game with kelvo-content and runs kelvo-vga on it in the stand-in
# (headless) until the stand-in's frame limit ends the run. Fails when a step fails
# or the program does not exit cleanly.
run_engine() {
  local frames=$((10#$1))
  configure run -DKELVO_TESTS=OFF
  cmake --build "$top/build/run" -j "$jobs" --target kelvo-vga kelvo-content
  local game="$top/build/run/sample"
  rm -rf "$game"
  mkdir -p "$game"
  "$top/build/run/kelvo-content" sample "$game"
  local log="$top/build/run/run.log"
  local status=0
  # The frame loop runs at most 72 frames a second; the time limit only stops a hang.
  local limit=$((600 + frames / 10))
  # The sample level, with the pad's stick pushed forward from the 60th frame and
  # snapshots of the first, middle and last frames.
  local shots="$top/build/run/snapshots"
  rm -rf "$shots"
  mkdir -p "$shots"
  printf 'frame 60 pad 0 stick ly 0\n' >"$game/run.input"
  (cd "$game" && KELVO_MASS="$game" KELVO_FRAMES="$frames" KELVO_INPUT="$game/run.input" \
     KELVO_SNAPSHOT_FRAMES="1,$(((frames + 1) / 2)),$frames" KELVO_SNAPSHOT_DIR="$shots" \
     timeout "$limit" "$top/build/run/kelvo-vga" +map start) >"$log" 2>&1 ||
    status=$?
  cat "$log"
  if [ "$status" -eq 124 ]; then
    echo "kelvo-vga did not end its $frames frames within $limit s" >&2
    exit 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "kelvo-vga failed with status $status" >&2
    exit 1
  fi
  if ! grep -q '^========Kelvo Initialized=========$' "$log"; then
    echo "kelvo-vga did not finish its start-up" >&2
    exit 1
  fi
  echo "kelvo-vga ran $frames frames on the sample game and exited cleanly; snapshots in $shots"
}

# A demo of the sample game: after the run, kelvo-vga records FRAMES frames of a walk
# (the pad's stick pushed forward by a script) as demo1.dem, plays it back at its own
# pace, then plays it as a time demo, whose report gives the frames per second.
run_demo() {
  local frames=$((10#$1))
  run_engine "$frames"
  local game="$top/build/run/sample" program="$top/build/run/kelvo-vga" step
  local limit=$((600 + frames / 10))
  printf 'frame 10 pad 0 stick ly 0\n' >"$game/walk.input"
  for step in "record:$frames:+record demo1 start" "playdemo:$((frames + 20)):+playdemo demo1" \
              "timedemo:$((2 * frames + 20)):+timedemo demo1"; do
    local name=${step%%:*} rest=${step#*:}
    local log="$top/build/run/$name.log"
    # shellcheck disable=SC2086
    if ! (cd "$game" && KELVO_MASS="$game" KELVO_FRAMES="${rest%%:*}" KELVO_INPUT="$game/walk.input" \
          timeout "$limit" "$program" ${rest#*:}) >"$log" 2>&1; then
      cat "$log"
      echo "kelvo-vga failed to $name the demo" >&2
      exit 1
    fi
  done
  grep -q '^Playing demo from demo1.dem.$' "$top/build/run/playdemo.log" ||
    { echo "kelvo-vga did not play the demo" >&2; exit 1; }
  grep ' fps$' "$top/build/run/timedemo.log" ||
    { cat "$top/build/run/timedemo.log"; echo "the time demo did not report" >&2; exit 1; }
  echo "kelvo-vga recorded $frames frames of the sample game as build/run/sample/ov1/demo1.dem and played them back"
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
  deps "${run_packages[@]}" "${bench_packages[@]}" valgrind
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
  [ -f "$stages" ] && [ -z "$filter" ] && callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
    awk -v list="$stages" -f "$top/tests/bench/stages.awk"
  return 0
}

# Fuzzing: build/fuzz holds the clang build with libFuzzer and the sanitizers,
# seeds/<target> the content kit's seed inputs (rewritten every run), corpus/<target>
# what the fuzzer has kept (grown from run to run) and crashes/<target> the inputs
# that crashed. A fatal error of the engine is a clean rejection, not a crash.
build_fuzz() {  # build_fuzz NAME|all
  CC=clang CXX=clang++ configure fuzz -DKELVO_FUZZ=ON -DKELVO_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
  # Only the fuzz programs asked for and the kit's command (for the seeds).
  local targets=(kelvo-content) source
  if [ "$1" = all ]; then
    for source in "$top"/tests/fuzz/*_fuzz.cpp; do
      [ -e "$source" ] && targets+=("fuzz_$(basename "$source" _fuzz.cpp)")
    done
  else
    targets+=("fuzz_$1")
  fi
  cmake --build "$top/build/fuzz" -j "$jobs" --target "${targets[@]}"
}

# The fuzz command's words, checked before anything is installed or built: a
# target is named by its source, tests/fuzz/NAME_fuzz.cpp ("all" names them all).
check_fuzz() {  # check_fuzz NAME SECONDS
  local name=$1 seconds=$2
  if [ "$name" != all ] &&
     { ! [[ $name =~ ^[a-z0-9_]+$ ]] || [ ! -f "$top/tests/fuzz/${name}_fuzz.cpp" ]; }; then
    local hint=
    [[ $name =~ ^[0-9]+$ ]] && hint="; every target for $name s each: bash build.sh fuzz all $name"
    echo "bash build.sh fuzz: no fuzz target fuzz_$name (tests/fuzz/${name}_fuzz.cpp)$hint" >&2
    exit 2
  fi
  if ! [[ $seconds =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "bash build.sh fuzz: SECONDS must be a whole number of seconds from 1 to 999999, not \"$seconds\"" >&2
    exit 2
  fi
}

fuzz_env=(ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
# One input's limits. The time is the clock's: a loaded machine (CI's two cores
# shared with other jobs) must not stop an input that is merely slow there.
fuzz_limits=(-timeout=60 -rss_limit_mb=2048)

# The coverage features (libFuzzer's "ft") that the inputs in FOLDER reach
# together, with the empty input libFuzzer starts from; nothing when the run fails
# (the fuzzing run that follows reports the fault).
fuzz_features() {  # fuzz_features TARGET FOLDER
  local out
  out=$(env "${fuzz_env[@]}" "$top/build/fuzz/fuzz_$1" -runs=0 "${fuzz_limits[@]}" \
        -close_fd_mask=1 "$2" 2>&1) || return 0
  sed -n 's/^#[0-9]*[[:space:]]*INITED.* ft: \([0-9]*\).*/\1/p' <<<"$out" | tail -n 1
}

run_fuzz() {  # run_fuzz NAME|all SECONDS (checked by check_fuzz)
  local name=$1 seconds=$2
  build_fuzz "$name"
  local dir="$top/build/fuzz"
  rm -rf "$dir/seeds" "$dir/bare"
  "$dir/kelvo-content" seeds "$dir/seeds" >/dev/null
  mkdir -p "$dir/bare"
  local targets=()
  if [ "$name" = all ]; then
    local program
    for program in "$dir"/fuzz_*; do [ -x "$program" ] && targets+=("$(basename "$program" | sed 's/^fuzz_//')"); done
  else
    [ -x "$dir/fuzz_$name" ] || { echo "no fuzz target fuzz_$name (tests/fuzz/${name}_fuzz.cpp)" >&2; exit 2; }
    targets=("$name")
  fi
  local failed=() inert=() target
  for target in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$target" "$dir/crashes/$target" "$dir/seeds/$target"
    # A target that never reads its input gets from its seeds only what an empty
    # input gives: its fuzzing would find nothing, so it fails here.
    local seeded bare
    seeded=$(fuzz_features "$target" "$dir/seeds/$target")
    bare=$(fuzz_features "$target" "$dir/bare")
    if [ -n "$seeded" ] && [ -n "$bare" ] && [ "$seeded" -le "$bare" ]; then
      echo "fuzz_$target is inert: its seeds reach $seeded coverage features, an empty input $bare" >&2
      inert+=("$target")
      continue
    fi
    echo "== fuzz_$target for $seconds s (seeds: ${seeded:-?} coverage features, an empty input: ${bare:-?})"
    # Standard output (the engine's console text) is closed; the fuzzer reports on
    # standard error. Leaks are not looked for: a rejected input leaves its memory.
    # Open files are: with few descriptors allowed, a file the reset between inputs
    # leaves open soon stops the run.
    if ! (ulimit -n 64 && env "${fuzz_env[@]}" \
        "$dir/fuzz_$target" -max_total_time="$seconds" "${fuzz_limits[@]}" -close_fd_mask=1 \
        -print_final_stats=1 -artifact_prefix="$dir/crashes/$target/" \
        "$dir/corpus/$target" "$dir/seeds/$target") 2>"$dir/fuzz_$target.log"; then
      failed+=("$target")
      tail -n 40 "$dir/fuzz_$target.log" >&2
    fi
    grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$dir/fuzz_$target.log" | tail -1 || true
  done
  local status=0
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz targets that found a fault: ${failed[*]} (inputs under build/fuzz/crashes)" >&2
    status=1
  fi
  if [ ${#inert[@]} -gt 0 ]; then
    echo "fuzz targets whose seeds reach no more than an empty input: ${inert[*]}" >&2
    status=1
  fi
  [ "$status" -eq 0 ] || exit 1
  echo "fuzzing found nothing in ${#targets[@]} target(s), $seconds s each"
}

cmd=${1:-test}
case "$cmd" in
  deps) deps "${run_packages[@]}" "${test_packages[@]}" "${mips_packages[@]}" "${bench_packages[@]}" \
             "${fuzz_packages[@]}" ;;
  test) run_tests "${2:-all}" ;;
  build) config_deps "${2:-host}"; build_config "${2:-host}" ;;
  run)
    frames=${2:-300}
    check_frames run "$frames"
    deps "${run_packages[@]}"
    run_engine "$frames" ;;
  demo)
    frames=${2:-300}
    check_frames demo "$frames"
    deps "${run_packages[@]}"
    run_demo "$frames" ;;
  bench) deps "${run_packages[@]}" "${bench_packages[@]}"; run_benchmarks ;;
  callgrind) run_callgrind "${@:2}" ;;
  fuzz)
    check_fuzz "${2:-all}" "${3:-60}"
    deps "${run_packages[@]}" "${fuzz_packages[@]}"
    run_fuzz "${2:-all}" "${3:-60}" ;;
  *) echo "usage: bash build.sh test [host|sanitize|mips|all] | build [CONFIG] | run [FRAMES] | demo [FRAMES] | bench |" \
          "callgrind NAME [FILTER] | fuzz [NAME] [SECONDS] | deps" >&2; exit 2 ;;
esac
