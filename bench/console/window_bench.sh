#!/usr/bin/env bash
# The window's load benchmark beside the QPlainTextEdit baseline, each in its own process
# so that peak RSS is its own; then the window with its filter bar, which keeps every
# line for re-filtering. Usage: window_bench.sh BUILD_DIR [LINES]
set -euo pipefail
build="${1:?build directory}"
lines="${2:-1000000}"
for widget in pelko plaintext; do
  QT_QPA_PLATFORM=offscreen "$build/bench/console/window_bench" --lines "$lines" --widget "$widget"
done
QT_QPA_PLATFORM=offscreen "$build/bench/console/window_bench" --lines "$lines" --widget pelko --filters
