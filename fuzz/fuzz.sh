# Shared by tools/checks/reliability (the regression step) and tools/fuzz (exploring); sourced
# from the top of the source tree. The inputs of a target live in three folders:
#   fuzz/corpus/TARGET/      seeds: replayed, and where the fuzzer starts from
#   fuzz/regression/TARGET/  finds whose fault is mended: replayed, each must pass
#   fuzz/known/TARGET/       finds whose fault is not mended yet: replayed and reported by name,
#                            never a failure. Once the fault is mended, the input moves
#                            (git mv) to fuzz/regression/TARGET/.

fuzz_top=$PWD
# The targets: one fuzz/NAME_fuzz.cpp each, as fuzz/CMakeLists.txt builds them.
fuzz_targets=()
for fuzz_source in fuzz/*_fuzz.cpp; do
  fuzz_source=${fuzz_source#fuzz/}
  fuzz_targets+=("${fuzz_source%_fuzz.cpp}")
done
unset fuzz_source

# The longest input a target is fed: a settings file may be of any length, a PDF form a few
# dozen kilobytes, the others stay within a few kilobytes.
fuzz_max_len() {
  case "$1" in
    settings_file) echo 70000 ;;
    paper_form) echo 20000 ;;
    *) echo 4096 ;;
  esac
}

# Builds the targets in build-fuzz/ with Debian's clang; false when clang is missing.
fuzz_build() {
  if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is missing (tools/install-deps installs it)"
    return 1
  fi
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKS_FUZZ=ON -DKS_TESTS=OFF -DKS_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build-fuzz -j"$(nproc)" >/dev/null
}

# Runs target $1 with libFuzzer's arguments $2...; its log goes to standard output and error.
# The time-out is generous: an input that takes a minute is a hang on any machine.
fuzz_run() {
  local target=$1
  shift
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$fuzz_top/build-fuzz/fuzz/fuzz_$target" -max_len="$(fuzz_max_len "$target")" -timeout=60 "$@"
}

# Why a run failed, from its log: the target's broken invariant, else the sanitizer's or
# libFuzzer's report, without addresses or the source tree's path, so that the same fault gives
# the same reason on any machine.
fuzz_reason() {
  local log=$1 line
  line=$(grep -m1 -o 'invariant broken: .*' "$log") ||
    line=$(grep -m1 -oE '[^ ]+: runtime error: .*' "$log") ||
    line=$(grep -m1 -oE 'SUMMARY: [A-Za-z]+Sanitizer: .*' "$log") ||
    line=$(grep -m1 -oE 'ERROR: libFuzzer: [a-z -]+' "$log") ||
    line="ended without a report: $(tail -n 1 "$log")"
  printf '%s\n' "$line" | sed -E "s# in [^ ]+\$##; s#$fuzz_top/##g; s# +\$##"
}

# The inputs in the folders $@ (those that exist), one path a line.
fuzz_inputs() {
  local dir
  for dir in "$@"; do
    [ -d "$dir" ] && find "$dir" -type f ! -name '.*' | sort
  done
  return 0
}
