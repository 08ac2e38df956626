#!/usr/bin/env bash
# The packages as users get them: builds the Debian package (release preset) and the Windows
# archive (windows preset), then checks what they hold. The .deb is unpacked, not installed: its
# file list, its dependencies, the man pages and the desktop entry are checked, and the unpacked
# programs report the project's version and upload to the simulated device.
#
#   scripts/test-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

fail() {
  echo "test-packages: $*" >&2
  exit 1
}

work=$(mktemp -d)
sim_pid=
# sim_ended SECONDS: whether the simulated device has ended within SECONDS.
sim_ended() {
  for _ in $(seq $(($1 * 10))); do kill -0 "$sim_pid" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    sim_ended 5 || kill -KILL "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Only the installed programs are built; the packages take their version from project().
cmake --preset release >/dev/null
cmake --build --preset release -j 2
cpack --preset deb >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
deb=build-release/kerno_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"

root="$work/root"
dpkg-deb -x "$deb" "$root"
expected="./usr/bin/kerno
./usr/bin/kerno-device-sim
./usr/bin/kerno-flash
./usr/share/applications/kerno.desktop
./usr/share/doc/kerno/README.md
./usr/share/doc/kerno/copyright
./usr/share/icons/hicolor/256x256/apps/kerno.png
./usr/share/man/man1/kerno-device-sim.1.gz
./usr/share/man/man1/kerno-flash.1.gz"
actual=$(cd "$root" && find . -type f | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "$deb holds other files:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6 qt6-translations-l10n; do
  [[ ", $depends," =~ ", $library"(\ \(|,) ]] || fail "Depends does not name $library: $depends"
done

desktop-file-validate "$root/usr/share/applications/kerno.desktop" || fail "the desktop entry is not valid"
for page in kerno-flash kerno-device-sim; do
  warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  timeout 60 man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "kerno $version" ||
    fail "man page $page does not show version $version"
done

for program in kerno kerno-flash kerno-device-sim; do
  shown=$(timeout 30 "$root/usr/bin/$program" --version)
  [ "$shown" = "$program $version" ] || fail "$program --version shows '$shown', not '$program $version'"
  # Usage is printed, not a window opened: no display is needed for it.
  usage=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$root/usr/bin/$program" --help | head -n1)
  [ "${usage#usage: $program }" != "$usage" ] || fail "$program --help does not print its usage: '$usage'"
done

# An upload through the unpacked kerno-flash to the simulated device, on its pseudo-terminal;
# neither touches the machine's serial devices or the user's simulator list.
export KERNO_SIM_DIR="$work/sim" KERNO_TTY_CLASS_DIR="$work/no-serial-devices"
mkdir -p "$KERNO_TTY_CLASS_DIR"
build-release/tools/kerno-device-sim --once >"$work/port" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || fail "the simulated device printed no port: $(cat "$work/sim.log")"
head -c 20000 /dev/urandom >"$work/image.bin"
timeout 60 "$root/usr/bin/kerno-flash" --port "$port" "$work/image.bin" >"$work/upload.txt" ||
  fail "the upload through the unpacked kerno-flash failed ($?): $(cat "$work/upload.txt")"
# With --once the device ends by itself once the upload is done and the port let go.
sim_ended 30 || fail "the simulated device did not end after the upload: $(cat "$work/sim.log")"
wait "$sim_pid" || true
sim_pid=

# The Windows archive: the programs of the cross build, the window among them, beside the README
# and the licence.
cmake --preset windows >/dev/null
cmake --build --preset windows -j 2
cpack --preset windows-zip >/dev/null
zip=build-win/kerno-$version-win64.zip
[ -f "$zip" ] || fail "no $zip"
expected="kerno-$version-win64/LICENSE
kerno-$version-win64/README.md
kerno-$version-win64/kerno-flash.exe
kerno-$version-win64/kerno.exe"
actual=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "$zip holds other files:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
unzip -p "$zip" "kerno-$version-win64/kerno-flash.exe" >"$work/kerno-flash.exe"
file_version=$(strings -el "$work/kerno-flash.exe" | grep -A1 -x FileVersion | tail -n1)
[ "$file_version" = "$version.0" ] || fail "kerno-flash.exe's FileVersion is '$file_version', not '$version.0'"

echo "test-packages: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(basename "$zip") ($(stat -c %s "$zip") bytes)"
echo "test-packages: Depends: $depends"
echo "test-packages: took $(($(date +%s) - started)) s"
