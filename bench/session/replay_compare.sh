#!/usr/bin/env bash
# Compares what two pelko binaries write for --stdout --replay of the same captures, byte
# for byte and with the same exit status: with and without colour, with a few filters,
# at two chunk sizes, from a file and from a pipe. For a change that must show nothing.
# Usage: replay_compare.sh NEW_PELKO OLD_PELKO CAPTURE...
set -uo pipefail
new="${1:?new pelko}"; old="${2:?old pelko}"; shift 2
[ $# -gt 0 ] || { echo "no captures given" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

flagsets=(
  ""
  "--color=always"
  "-m trigger-3"
  "-p SpringBoard|Mail --level warning"
  "-t trigger-2 -T trigger-5"
  "--no-quiet --show-device-name --hide-date"
  "--output @"
  "--color=always --output @ -p SpringBoard"
)
failed=0
run() {  # binary output capture flags...: writes output, saved log and "status" files
  local bin="$1" out="$2" capture="$3"; shift 3
  rm -f "$out.saved"
  set -- "${@/#@/$out.saved}"
  if [ "$pipe" = 1 ]; then
    "$bin" --stdout --replay - --color=never "$@" <"$capture" >"$out" 2>"$out.err"
  else
    "$bin" --stdout --replay "$capture" --color=never "$@" >"$out" 2>"$out.err"
  fi
  echo $? >>"$out.err"
}
same() {  # two files alike, or both absent
  if [ -e "$1" ] || [ -e "$2" ]; then cmp -s "$1" "$2"; fi
}
for capture in "$@"; do
  for flags in "${flagsets[@]}"; do
    for chunk in default 65536 7; do
      chunkflag=(--chunk "$chunk"); [ "$chunk" = default ] && chunkflag=()
      for pipe in 0 1; do
        # shellcheck disable=SC2086  # the flags are words
        run "$new" "$work/new" "$capture" "${chunkflag[@]}" $flags
        # shellcheck disable=SC2086
        run "$old" "$work/old" "$capture" "${chunkflag[@]}" $flags
        if ! same "$work/new" "$work/old" || ! same "$work/new.err" "$work/old.err" ||
           ! same "$work/new.saved" "$work/old.saved"; then
          echo "DIFFERS: $capture $flags --chunk $chunk pipe=$pipe"
          failed=1
        fi
      done
    done
  done
done
[ "$failed" = 0 ] && echo "same output for $# captures"
exit "$failed"
