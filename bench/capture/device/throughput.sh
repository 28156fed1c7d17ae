#!/usr/bin/env bash
# Live capture throughput, side by side in one run: pelko-devicesim streams MESSAGES
# generated messages as fast as the client reads them, first to
# `pelko --stdout --color=never`, then to `idevicesyslog --no-colors`, both into
# /dev/null. For each: records per second over the relay stream's duration, and the
# client's CPU seconds (user + system) per million records.
#
# Usage: bench/capture/device/throughput.sh [BUILD_DIR] [MESSAGES]
#        (defaults: build-device, 400000)
set -euo pipefail
here="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$here/build-device}"
messages="${2:-400000}"
sim="$build/app/pelko-devicesim"
pelko="$build/app/pelko"
udid="00008030-001A35E22E08802E"
for exe in "$sim" "$pelko"; do
  [ -x "$exe" ] || { echo "missing $exe; build the targets pelko and pelko-devicesim" >&2; exit 2; }
done
command -v idevicesyslog >/dev/null || { echo "idevicesyslog missing (libimobiledevice-utils)" >&2; exit 2; }

tmp="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

cat > "$tmp/scenario.json" <<JSON
{"devices": [{"id": "A", "udid": "$udid", "name": "iPhone", "attached": true,
  "stream": {"generate": {"count": $messages, "rate": 0, "seed": 1}, "end": "close"}}]}
JSON

ticks="$(getconf CLK_TCK)"
# User plus system CPU of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
now() { date +%s.%N; }
wait_line() {  # wait_line FILE PATTERN
  until grep -q "$2" "$1" 2>/dev/null; do sleep 0.01; done
}

# measure NAME COMMAND...: one run against a fresh simulator.
measure() {
  local name="$1"; shift
  local log="$tmp/$name.sim.log"
  "$sim" --socket "$tmp/$name.sock" "$tmp/scenario.json" > "$log" &
  local simpid=$!; pids+=("$simpid")
  wait_line "$log" '^ready'
  USBMUXD_SOCKET_ADDRESS="UNIX:$tmp/$name.sock" "$@" > /dev/null 2> "$tmp/$name.err" &
  local client=$!; pids+=("$client")
  wait_line "$log" '^relay A open'
  local t0 c0 s0; t0="$(now)"; c0="$(cpu_ticks "$client")"; s0="$(cpu_ticks "$simpid")"
  wait_line "$log" '^relay A closed'
  local t1; t1="$(now)"
  sleep 0.5  # what the client still had in its socket buffer
  local c1 s1; c1="$(cpu_ticks "$client")"; s1="$(cpu_ticks "$simpid")"
  local bytes; bytes="$(sed -n 's/^relay A streamed //p' "$log")"
  kill "$client" "$simpid" 2>/dev/null || true
  wait "$client" "$simpid" 2>/dev/null || true
  awk -v name="$name" -v n="$messages" -v b="$bytes" -v t0="$t0" -v t1="$t1" \
      -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v hz="$ticks" 'BEGIN {
    secs = t1 - t0; cpu = c / hz
    printf "%-14s %9d records in %7.2f s: %10.0f records/s, %6.1f MB/s, %7.2f CPU s per million records (simulator %.2f CPU s)\n",
      name, n, secs, n / secs, b / secs / 1e6, cpu / (n / 1e6), s / hz }'
}

echo "pelko-devicesim, $messages generated messages as fast as the client reads:"
measure "pelko" "$pelko" --stdout --color=never
measure "idevicesyslog" idevicesyslog -u "$udid" --no-colors
