#!/usr/bin/env bash
# The terminal's throughput with each kind of filter, as a share of the run without one:
# `pelko --stdout --replay` of one capture, best of ROUNDS runs taken in turn.
# Usage: filter_replay_bench.sh PELKO CAPTURE [ROUNDS]
# (a capture: build/bench/session/replay_tools generate FILE 200)
set -euo pipefail
pelko="${1:?pelko binary}"
capture="${2:?capture file}"
rounds="${3:-5}"
# Each filter's arguments, split at "|".
filters=(
  ""
  "-m|request"
  "-i|-m|REQUEST"
  "-m|re:[0-9]+ ms"
  "-m|re:^\\S+\\s\\S+$"
  "-m|re:connection \\w+ lost"
  "-p|re:^Mail"
)
declare -A best
for ((round = 0; round < rounds; ++round)); do
  for f in "${filters[@]}"; do
    IFS='|' read -ra words <<<"$f"
    start=$(date +%s%N)
    "$pelko" --stdout --replay "$capture" --color=never ${f:+"${words[@]}"} >/dev/null
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    key="${f:-none}"
    if [[ -z "${best[$key]:-}" || $ms -lt ${best[$key]} ]]; then best[$key]=$ms; fi
  done
done
for f in "${filters[@]}"; do
  key="${f:-none}"
  awk -v name="${key//|/ }" -v ms="${best[$key]}" -v base="${best[none]}" \
    'BEGIN { printf "%-32s %6d ms %5.1f %%\n", name, ms, 100 * base / ms }'
done
