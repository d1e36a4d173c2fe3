#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60), all at once, from corpora
# seeded with the IR test files and their bytecode. The rewriting machinery's checks are on,
# so that a rewrite that leaves broken IR behind stops with the name of its pattern. Exits
# non-zero when a target found a crash; the input that caused it is left in
# BUILD/fuzz-artifacts/TARGET/.
#
#   fuzz/run.sh 600                  # ten minutes each
#   BUILD=/tmp/build-fuzz fuzz/run.sh  # another build directory (default: build-fuzz)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-60}"
build="${BUILD:-build-fuzz}"
jobs="${JOBS:-$(nproc)}"
targets=(norq-fuzz-parse norq-fuzz-bytecode norq-fuzz-canonicalize)

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNORQ_BUILD_FUZZ=ON -DNORQ_BUILD_BENCH=OFF -DNORQ_EXPENSIVE_REWRITE_CHECKS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}" norq-opt

# Seeds: each part of each IR test file (split at `// -----`), as text and as bytecode.
seeds="$build/fuzz-seeds"
rm -rf "$seeds" && mkdir -p "$seeds/text" "$seeds/bytecode"
n=0
while IFS= read -r -d '' file; do
  awk -v prefix="$seeds/text/$(basename "$file" .norq)" \
    'BEGIN { part = 0; out = prefix "-0.norq" }
     /^\/\/ -----/ { part++; out = prefix "-" part ".norq"; next }
     { print > out }' "$file"
done < <(find test/ir -name '*.norq' -print0)
# Deep nesting of regions, types and attributes, near the parser's bound and within -max_len
# below once written as bytecode.
deep() { # COUNT OPEN INNER CLOSE
  local text=""
  for ((i = 0; i < $1; i++)); do text+=$2; done
  text+=$3
  for ((i = 0; i < $1; i++)); do text+=$4; done
  printf '%s\n' "$text"
}
deep 550 '"t.r"() ({' '' '}) : () -> ()' >"$seeds/text/deep-regions.norq"
deep 1000 'tensor<' 'i8' '>' | sed 's/^/"t.op"() : () -> /' >"$seeds/text/deep-types.norq"
deep 998 '[' '1 : i32' ']' | sed 's/^/"t.op"() {a = /; s/$/} : () -> ()/' >"$seeds/text/deep-attributes.norq"
deep 400 'tensor<1xi8, ' 'i8' '>' | sed 's/^/"t.op"() {a = /; s/$/} : () -> ()/' \
  >"$seeds/text/deep-encodings.norq"
for text in "$seeds"/text/*.norq; do
  n=$((n + 1))
  "$build/tools/norq-opt/norq-opt" --allow-unregistered-dialect --emit-bytecode "$text" \
    -o "$seeds/bytecode/$n.bc" 2>/dev/null || rm -f "$seeds/bytecode/$n.bc"
done

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
pids=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target" artifacts="$build/fuzz-artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  case "$target" in
    norq-fuzz-bytecode) seed="$seeds/bytecode" dict=() ;;
    *) seed="$seeds/text" dict=(-dict=fuzz/norq.dict) ;;
  esac
  "$build/fuzz/$target" "$corpus" "$seed" "${dict[@]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$build/fuzz-$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    result=ok
  else
    result=CRASHED status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-${targets[$i]}.log" |
    grep -o '[0-9]*$' || echo '?')
  echo "${targets[$i]}: $result after $runs executions ($build/fuzz-${targets[$i]}.log)"
done
exit $status
