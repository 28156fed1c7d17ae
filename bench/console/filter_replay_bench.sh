#!/usr/bin/env bash
# The terminal's throughput with each kind of filter, as a share of the run without one:
# `pelko --stdout --replay` of one capture, best of ROUNDS runs taken in turn, for each
# binary given (taken in turn too, so that each sees the same load).
# Usage: filter_replay_bench.sh CAPTURE ROUNDS PELKO...
# (a capture: build/bench/session/replay_tools generate FILE 200)
set -euo pipefail
capture="${1:?capture file}"
rounds="${2:?rounds}"
shift 2
[ $# -gt 0 ] || { echo "no pelko given" >&2; exit 2; }
# Each filter's arguments, split at "|".
filters=(
  ""
  "-m|request"
  "-i|-m|REQUEST"
  "-m|re:[0-9]+ ms"
  "-m|re:^\\S+\\s\\S+$"
  "-m|re:connection \\w+ lost"
  "-p|re:^Mail"
  "--level|warning"
  "-u|iPhone"
  "-t|request|-T|lost"
)
declare -A best
for ((round = 0; round < rounds; ++round)); do
  for f in "${filters[@]}"; do
    IFS='|' read -ra words <<<"$f"
    for ((b = 1; b <= $#; ++b)); do
      start=$(date +%s%N)
      "${!b}" --stdout --replay "$capture" --color=never ${f:+"${words[@]}"} >/dev/null
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      key="$b ${f:-none}"
      if [[ -z "${best[$key]:-}" || $ms -lt ${best[$key]} ]]; then best[$key]=$ms; fi
    done
  done
done
for ((b = 1; b <= $#; ++b)); do
  echo "${!b}"
  for f in "${filters[@]}"; do
    name="${f:-none}"
    awk -v name="${name//|/ }" -v ms="${best[$b $name]}" -v base="${best[$b none]}" \
      'BEGIN { printf "  %-30s %6d ms %5.1f %%\n", name, ms, 100 * base / ms }'
  done
done
