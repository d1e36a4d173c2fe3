#!/usr/bin/env bash
# Times whole norq-opt processes on the constants module and the casts module of the module
# generator (norq-bench-module): text to bytecode (parse, verify, write) and bytecode to
# bytecode (read, verify, write). Each round runs the four side by side, so that a ratio
# compares runs of the same moments; the figures are the best of the rounds. Memory is the
# peak resident set of the process less that of a run on an empty module and less the size
# of its input file, per operation.
#
#   bench/run-norq-opt.sh [OPERATIONS [ROUNDS]]      (default 1000000 operations, 5 rounds)
#
# BUILD names the build directory (default build-bench, a Release build); WORK the directory
# for the modules (default a temporary one, removed at the end).
set -euo pipefail

operations=${1:-1000000}
rounds=${2:-5}
build=${BUILD:-build-bench}
opt=$build/tools/norq-opt/norq-opt
generator=$build/bench/norq-bench-module
for tool in "$opt" "$generator"; do
  if [[ ! -x $tool ]]; then
    echo "run-norq-opt.sh: $tool is missing; build norq-opt and norq-bench-module in $build" >&2
    exit 2
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "run-norq-opt.sh: /usr/bin/time is needed for the peak resident set" >&2
  exit 2
fi
if [[ -n ${WORK:-} ]]; then
  work=$WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Runs norq-opt on $1 into $2 and sets `seconds` (the wall time from bash's clock, finer than
# /usr/bin/time's) and `kib` (the peak resident set); stops the script if norq-opt fails.
run() {
  local start=$EPOCHREALTIME
  if ! /usr/bin/time -f '%M' -o "$work/time" "$opt" --emit-bytecode "$1" -o "$2"; then
    echo "run-norq-opt.sh: norq-opt failed on $1" >&2
    exit 1
  fi
  local end=$EPOCHREALTIME
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  kib=$(tail -n 1 "$work/time")
}

echo 'module {}' >"$work/empty.ir"
run "$work/empty.ir" "$work/empty.bc"
baseline=$kib

declare -A ops textBytes bcBytes
modules=(constants casts)
for module in "${modules[@]}"; do
  "$generator" "$module" "$operations" >"$work/$module.ir" 2>"$work/count"
  ops[$module]=$(cut -d' ' -f1 "$work/count")
  run "$work/$module.ir" "$work/$module.bc"
  textBytes[$module]=$(stat -c %s "$work/$module.ir")
  bcBytes[$module]=$(stat -c %s "$work/$module.bc")
done

declare -A best peak
for ((round = 1; round <= rounds; ++round)); do
  for module in "${modules[@]}"; do
    for kind in text bytecode; do
      input=$work/$module.ir
      [[ $kind == bytecode ]] && input=$work/$module.bc
      run "$input" "$work/out.bc"
      key=$module.$kind
      if [[ -z ${best[$key]:-} ]] || awk -v a="$seconds" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
        best[$key]=$seconds
      fi
      if [[ -z ${peak[$key]:-} ]] || ((kib > peak[$key])); then
        peak[$key]=$kib
      fi
    done
  done
done

echo "norq-opt --emit-bytecode, best of $rounds rounds; memory: peak resident set less an empty run's"
echo "($baseline KiB) and the input file, per operation"
printf '%-10s %9s %8s %8s | %8s %8s %6s | %9s %9s\n' module operations "text B" "bc B" \
  "text s" "bc s" ratio "text B/op" "bc B/op"
for module in "${modules[@]}"; do
  n=${ops[$module]}
  awk -v m="$module" -v n="$n" -v tb="${textBytes[$module]}" -v bb="${bcBytes[$module]}" \
    -v ts="${best[$module.text]}" -v bs="${best[$module.bytecode]}" \
    -v tk="${peak[$module.text]}" -v bk="${peak[$module.bytecode]}" -v base="$baseline" \
    'BEGIN {
       printf "%-10s %9d %8.1f %8.1f | %8.3f %8.3f %6.2f | %9.0f %9.0f\n", m, n, tb / n, bb / n,
         ts, bs, bs / ts, ((tk - base) * 1024 - tb) / n, ((bk - base) * 1024 - bb) / n
     }'
done
