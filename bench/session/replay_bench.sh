#!/usr/bin/env bash
# pelko --stdout --replay of a generated capture beside the plain ICU way, each in its
# own process so that wall time and peak RSS are its own.
# Usage: [RUNS=N] replay_bench.sh BUILD_DIR [MIB] [OTHER_PELKO...]   (default 200 MiB)
# Further pelko binaries (an earlier build, say) run on the same capture for comparison.
set -euo pipefail
build="${1:?build directory}"; shift
mib="${1:-200}"; [ $# -gt 0 ] && shift
capture="$(mktemp --suffix=.relay)"
trap 'rm -f "$capture"' EXIT
"$build/bench/session/replay_tools" generate "$capture" "$mib"

measure() {  # label command...   (standard input is the capture through a pipe with PIPE=1)
  local label="$1"; shift
  local report
  if [ "${PIPE:-0}" = 1 ]; then
    report="$( { /usr/bin/time -v "$@" >/dev/null < <(cat "$capture"); } 2>&1 )"
  else
    report="$( { /usr/bin/time -v "$@" >/dev/null; } 2>&1 )"
  fi
  local wall rss
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' <<<"$report")"
  rss="$(sed -n 's/.*Maximum resident set size (kbytes): //p' <<<"$report")"
  printf '%-28s wall %-9s peak RSS %7d KiB\n' "$label" "$wall" "$rss"
}

echo "capture: $mib MiB"
export XDG_CONFIG_HOME="$(mktemp -d)"
# RUNS=N repeats the round, interleaved, for a shared machine: take the best of each.
for round in $(seq "${RUNS:-1}"); do
  [ "${RUNS:-1}" -gt 1 ] && echo "round $round"
  for pelko in "$build/app/pelko" "$@"; do
    measure "$pelko" \
      "$pelko" --stdout --replay "$capture" --color=never
    measure "  with --color=always" "$pelko" --stdout --replay "$capture" --color=always
    PIPE=1 measure "  from a pipe" "$pelko" --stdout --replay - --color=never
  done
  measure "plain ICU" "$build/bench/session/replay_tools" icu "$capture"
done
rm -rf "$XDG_CONFIG_HOME"
