#!/usr/bin/env bash
# The page in headless Chromium and Firefox over loopback: the site folder, the 5 fps capture against the golden hashes, a long capture, a live run started from the keyboard, its controls reached by Tab and ended by Escape with a clean console, the audio clock, the hostile addresses, long output and warnings, a slow link, the flash warning, downloads cut short, missing or untyped, a repeat visit and the page as a file (about 35 s a browser on two cores).
set -euo pipefail
build=${1:-build}
make --no-print-directory web BUILD="$build" JOBS="$(nproc)"
python3 tests/web/browser_test.py build-web tests/golden/show-5fps.txt
