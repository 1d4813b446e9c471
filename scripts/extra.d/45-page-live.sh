#!/usr/bin/env bash
# The page live in headed Chromium and Firefox on a virtual display and a private sound server: Chromium's start, a hidden tab, picture against sound at two latencies (about 2 min 20 s); Firefox's four fresh starts, two of them with picture against sound (about 2 min 30 s); build-web comes from the step before; the times on two cores.
set -euo pipefail
build=${1:-build}
for tool in "$build/tests/live/live_reference" "$build/tests/live/live_analyse" build-web/site/index.html; do
  [ -e "$tool" ] || { echo "page live: $tool is missing, skipped"; exit 0; }
done
rc=0
python3 tests/live/run-page-live.py build-web/site "$build/corvid-demo" "$build/tests/live/live_reference" \
  "$build/tests/live/live_analyse" "$build/page-live" "$(pwd)" || rc=$?
[ "$rc" -eq 77 ] && exit 0  # a tool it needs is not installed: it said which
exit "$rc"
