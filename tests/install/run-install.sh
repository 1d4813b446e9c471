#!/usr/bin/env bash
# tests/install/run-install.sh BUILD SOURCE: cmake --install into a temporary prefix; the tree is
# moved, and the program plays from an unrelated folder what the build tree's plays; without its
# data set it names the missing file and reads nothing of the build or source tree instead.
source "$(dirname "$0")/common.sh"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
mv "$work/prefix" "$work/moved"
tree=$work/moved
(cd "$tree" && find . -type f | sort) >"$work/files"
for want in bin/corvid-demo share/corvid-demo/coo2.it share/corvid-demo/bak1.tga share/man/man6/corvid-demo.6.gz \
            share/doc/corvid-demo/README.md share/doc/corvid-demo/LICENSE share/applications/corvid-demo.desktop \
            share/icons/hicolor/scalable/apps/corvid-demo.svg; do
  grep -qx "./$want" "$work/files" || { cat "$work/files"; fail "not installed: $want"; }
done
[ "$(ls "$tree/share/corvid-demo" | wc -l)" = 35 ] || fail "the data set has $(ls "$tree/share/corvid-demo" | wc -l) files, not 35"
if find "$tree" -name '.stamp*' -o -name '*.tmp*' | grep -q .; then fail "build stamps installed"; fi
echo "installed: $(wc -l <"$work/files") files"

information "$tree/bin/corvid-demo"
capture "$tree/bin/corvid-demo" installed
same_frames installed

# Without its data set: a non-zero exit, the missing file named, and only the installed tree's
# own places (and the current folder) looked at.
mv "$tree/share/corvid-demo" "$tree/share/away"
rc=0
(cd "$work/cwd-installed" && CORVID_HOST="monitor=headless capture=$work/nodata fps=10 keys=esc@frame:40" \
  timeout 60 "$tree/bin/corvid-demo" >"$work/nodata.out" 2>"$work/nodata.err") || rc=$?
[ "$rc" != 0 ] && [ "$rc" != 124 ] || fail "without its data set: exit $rc"
grep -q "^\[Data\]: data/colars3.tga: no data set found; looked for in .*$tree/share/corvid-demo" "$work/nodata.err" ||
  { cat "$work/nodata.err"; fail "the missing picture is not named"; }
if grep -qF -e "$build" -e "$source_dir" "$work/nodata.err" "$work/nodata.out"; then
  cat "$work/nodata.err"; fail "the build or source tree was looked at"
fi
[ "$(tail -1 "$work/nodata.out")" = "Scaler NOT implemented yet" ] || fail "no fatal line: $(tail -1 "$work/nodata.out")"
echo "without its data set: exit $rc, $(grep -c '^\[Data\]' "$work/nodata.err") lines naming the missing files"
