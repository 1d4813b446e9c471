# tests/install/common.sh: what the install and package tests share: a private folder, the
# build tree's reference frames, and a 40-frame capture compared against them.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvid-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
unset CORVID CORVID_DATA DISPLAY WAYLAND_DISPLAY
fail() { echo "FAIL: $*"; exit 1; }

# capture PROGRAM NAME: 40 frames at 10 a second, from a folder of no build or source tree, as
# the list of their hashes in $work/NAME.hashes; the program's standard error in $work/NAME.err.
capture() {
  local program=$1 name=$2 rc=0
  mkdir -p "$work/cwd-$name"
  (cd "$work/cwd-$name" &&
    CORVID_HOST="monitor=headless capture=$work/$name fps=10 keys=esc@frame:40" timeout 120 "$program" \
      >"$work/$name.out" 2>"$work/$name.err") || rc=$?
  [ "$rc" = 0 ] || { cat "$work/$name.err"; fail "$name: exit $rc"; }
  (cd "$work/$name/frames" && sha256sum -- *.png) >"$work/$name.hashes"
  [ "$(wc -l <"$work/$name.hashes")" = 40 ] || fail "$name: $(wc -l <"$work/$name.hashes") frames, not 40"
}

# same_frames NAME: the capture NAME shows what the build tree's program shows.
same_frames() {
  [ -s "$work/reference.hashes" ] || capture "$build/corvid-demo" reference
  cmp -s "$work/reference.hashes" "$work/$1.hashes" || fail "$1: the frames differ from the build tree's"
  echo "$1: 40 frames identical to the build tree's"
}

# information PROGRAM: --help and --version end at once with 0 and open no window (no display).
information() {
  local out
  out=$(timeout 10 "$1" --help) || fail "--help: exit $?"
  grep -q "^Usage: corvid-demo" <<<"$out" || fail "--help: no usage text"
  out=$(timeout 10 "$1" --version) || fail "--version: exit $?"
  [[ "$out" =~ ^corvid-demo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: '$out'"
  echo "$out: --help and --version exit 0"
}
