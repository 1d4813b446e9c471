#!/usr/bin/env bash
# The page in headless Chromium over loopback: the site folder, the 5 fps capture against the golden hashes, a long capture, a live run started from the keyboard and ended by Escape with a clean console, the audio clock, the hostile addresses, long output and a missing data set (about 22 s on a free machine).
set -euo pipefail
build=${1:-build}
make --no-print-directory web BUILD="$build" JOBS="$(nproc)"
python3 tests/web/browser_test.py build-web tests/golden/show-5fps.txt
