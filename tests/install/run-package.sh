#!/usr/bin/env bash
# tests/install/run-package.sh BUILD SOURCE: the Debian package as make package builds it (cpack,
# dependencies from dpkg-shlibdeps), unpacked with dpkg-deb into a temporary root and played there.
source "$(dirname "$0")/common.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || { echo "package: $tool is missing (scripts/install-deps package), skipped"; exit 77; }
done
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/corvid-demo_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $depends"
for library in libsdl2 libxmp libpng libpulse libc6; do
  grep -q "$library" <<<"$depends" || fail "the dependencies lack $library"
done
dpkg-deb -x "$deb" "$work/root"
information "$work/root/usr/bin/corvid-demo"
capture "$work/root/usr/bin/corvid-demo" package
same_frames package
