#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer), generates the seed corpora from TINs the tool
# builds, and runs every target for SECONDS on its corpus. Exits non-zero on
# any crash, sanitizer report, leak or timeout; the input that caused it is
# left in build-fuzz/findings/.
#
# Usage: fuzz/run_fuzz.sh [SECONDS_PER_TARGET]   (default 30; CI runs this)
#        fuzz/run_fuzz.sh 3600                   (a longer local run)
# The corpora grow in build-fuzz/corpus/ and are kept between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=build-fuzz
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8

cxx=${FUZZ_CXX:-clang++}
if ! command -v "$cxx" > /dev/null || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    "$cxx" -x c++ -fsanitize=fuzzer -o /dev/null - 2> /dev/null; then
  if [ "${CI:-}" = true ]; then
    apt-get update > /dev/null && apt-get install -y --no-install-recommends clang libclang-rt-dev > /dev/null ||
      apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev > /dev/null
  else
    echo "fuzz: $cxx with libFuzzer is needed (Debian: apt-get install clang libclang-rt-dev)" >&2
    exit 1
  fi
fi

CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARON_BUILD_FUZZ=ON \
  -DTESSARON_BUILD_TESTS=OFF -DTESSARON_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target open_tin_fuzzer point_reader_fuzzer tin

rm -rf "$build/seeds"
ASAN_OPTIONS=detect_leaks=0 fuzz/make_seeds.sh "$build/tools/tin/tin" "$build/seeds"
mkdir -p "$build/findings"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for target in open_tin point_reader; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== fuzzing $target for $seconds s"
  if ! "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/findings/${target}-" "$corpus" "$build/seeds/$target" \
      2> "$build/findings/$target.log"; then
    tail -n 60 "$build/findings/$target.log"
    echo "fuzz: $target found a fault (input and log in $build/findings/)"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE" "$build/findings/$target.log" || true
    echo "corpus: $(ls "$corpus" | wc -l) inputs"
  fi
done
exit $status
