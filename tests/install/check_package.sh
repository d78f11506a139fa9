#!/usr/bin/env bash
# The Debian package: scripts/package builds it from the Release build; its control data lists
# the library dependencies and recommends ffmpeg; it holds exactly the files of
# installed_files.txt under /usr; `apt-get install ./varno_*.deb` gives `varno --version` on the
# search path and the menu entry; `apt-get purge` leaves none of its files behind.
# Installs and removes a system package, so it runs as root (or through sudo), and only on
# request: `scripts/test --package`, and always in CI. Ends with one line "package check: PASS"
# or "package check: FAIL" and exits non-zero on failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(cd "$here/../.." && pwd)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

scratch=$(mktemp -d /tmp/varno-package.XXXXXX)
installed_here=0
cleanup() {
    if [ "$installed_here" -eq 1 ]; then
        "${sudo[@]}" apt-get purge -y -qq varno >/dev/null 2>&1
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
fail() { echo "package check: $*"; failures=$((failures + 1)); }
finish() {
    if [ "$failures" -eq 0 ]; then
        echo "package check: PASS"
        exit 0
    fi
    echo "package check: FAIL ($failures problem(s))"
    exit 1
}

echo "package check: building the package with scripts/package"
if ! "$root_dir/scripts/package" >"$scratch/package.out" 2>"$scratch/package.err"; then
    tail -n 40 "$scratch/package.err"
    fail "scripts/package failed"
    finish
fi
deb=$(tail -n 1 "$scratch/package.out")
[ -f "$deb" ] || { fail "scripts/package printed '$deb', which is no file"; finish; }
echo "package check: $deb"

# Control data: dependencies from the linked libraries, ffmpeg recommended and not required.
dpkg-deb --info "$deb" >"$scratch/info" || fail "dpkg-deb --info cannot read the package"
depends=$(dpkg-deb --field "$deb" Depends)
recommends=$(dpkg-deb --field "$deb" Recommends)
version=$(dpkg-deb --field "$deb" Version)
echo "package check: Depends: $depends"
echo "package check: Recommends: $recommends"
for library in libqt6widgets6 libqt6multimedia6 libmpv2 libsecret-1-0 libturbojpeg0 libyuv0 qt6-qpa-plugins; do
    grep -qw "$library" <<<"$depends" || fail "Depends does not list $library"
done
grep -qw ffmpeg <<<"$recommends" || fail "Recommends does not list ffmpeg"
grep -qw ffmpeg <<<"$depends" && fail "Depends lists ffmpeg, which is only recommended"

# Contents: the files of the installed tree under /usr, and nothing else.
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||' | sort >"$scratch/contents"
grep -v '^#' "$here/installed_files.txt" | sed 's|^|usr/|' | sort >"$scratch/expected"
if ! diff -u "$scratch/expected" "$scratch/contents" >"$scratch/diff"; then
    fail "the package's files differ from installed_files.txt (- missing, + unexpected):"
    tail -n +3 "$scratch/diff"
fi

# Installing it, as a user would.
if dpkg-query -W -f='${Status}' varno 2>/dev/null | grep -q "install ok installed"; then
    fail "a varno package is installed already; remove it (apt-get purge varno) to run this check"
    finish
fi
installed_here=1
if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb" >"$scratch/apt.log" 2>&1; then
    tail -n 20 "$scratch/apt.log"
    fail "apt-get install $deb failed"
    finish
fi
program=$(command -v varno)
[ "$program" = /usr/bin/varno ] || fail "varno on the search path is '$program', not /usr/bin/varno"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY varno --version 2>&1)
[ "$said" = "Varno $version" ] || fail "varno --version says '$said', not 'Varno $version'"
[ -f /usr/share/applications/varno.desktop ] || fail "no menu entry /usr/share/applications/varno.desktop"

# Removing it: none of its files stay behind.
if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq varno >"$scratch/apt.log" 2>&1; then
    tail -n 20 "$scratch/apt.log"
    fail "apt-get purge varno failed"
fi
installed_here=0
dpkg-query -W -f='${Status}' varno 2>/dev/null | grep -Eq "ok (installed|config-files|half-)" &&
    fail "dpkg still lists varno after the purge"
while read -r file; do
    [ -e "/$file" ] && fail "/$file is still there after the purge"
done <"$scratch/contents"

finish
