#!/usr/bin/env bash
# The Debian package: scripts/package builds it from the Release build; its control data lists
# the library dependencies and recommends ffmpeg; it holds exactly the files of
# installed_files.txt under /usr; lintian finds nothing wrong with its manual page (the other
# tags it prints are listed, not failed); `apt-get install ./varno_*.deb` gives `varno --version`
# on the search path, the menu entry and `man varno`; `apt-get purge` leaves none of its files
# behind.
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

# lintian, as Debian checks a package: any tag of its manual-page check (no-manual-page,
# groff-message, typo-in-manual-page, uncompressed-manual-page, ...) fails, at every level down
# to pedantic. The package has no copyright file or changelog yet, which lintian reports too;
# those are listed below, not failed here.
if command -v lintian >/dev/null; then
    lintian --check-part documentation/manual --display-info --pedantic "$deb" \
        >"$scratch/lintian-manual.log" 2>&1
    if grep -Eq '^[EWIPX]: ' "$scratch/lintian-manual.log"; then
        grep -E '^[EWIPX]: ' "$scratch/lintian-manual.log"
        fail "lintian finds fault with the manual page"
    else
        echo "package check: lintian: no tag about the manual page"
    fi
    lintian --display-info --pedantic "$deb" >"$scratch/lintian.log" 2>&1
    tags=$(grep -E '^[EWIPX]: ' "$scratch/lintian.log" | awk '{print $1 $3}' | sort -u | paste -sd' ')
    echo "package check: lintian's tags in all: ${tags:-none}"
else
    fail "lintian is not installed (scripts/common.sh lists it among the packaging packages)"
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
# `man varno` finds the page in the system's manual and shows it.
manual=$(man -w varno 2>/dev/null)
[ "$manual" = /usr/share/man/man1/varno.1.gz ] ||
    fail "man -w varno says '$manual', not /usr/share/man/man1/varno.1.gz (dpkg may exclude /usr/share/man on this machine)"
MANWIDTH=80 MANPAGER=cat man varno 2>"$scratch/man.err" | grep -q 'varno - camera viewer in the system tray' ||
    fail "man varno does not show Varno's manual page: $(head -c 300 "$scratch/man.err")"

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
