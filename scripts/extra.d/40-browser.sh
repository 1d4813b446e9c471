#!/usr/bin/env bash
# The page in headless Chromium over loopback: the 5 fps capture against the golden hashes, a live run ended by Escape.
set -euo pipefail
build=${1:-build}
make --no-print-directory web BUILD="$build" JOBS="$(nproc)"
python3 tests/web/browser_test.py build-web tests/golden/show-5fps.txt
