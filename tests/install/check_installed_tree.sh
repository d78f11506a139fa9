#!/usr/bin/env bash
# The installed tree: `cmake --install` of a build into a temporary prefix puts exactly the files
# of installed_files.txt there, the PNG icons have their sizes, the desktop entry starts the
# installed program, the AppStream file names the program's version, desktop-file-validate
# and appstreamcli pass on them, and the manual page reads without a warning from man and groff
# and describes every option of `varno --help`.
#
#   check_installed_tree.sh <cmake> <build-dir>
set -euo pipefail
cmake=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d /tmp/varno-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# A prefix of <root>/usr, so that appstreamcli validate-tree sees the tree as a system would.
root="$scratch/root"
prefix="$root/usr"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

grep -v '^#' "$here/installed_files.txt" | sort >"$scratch/expected"
(cd "$prefix" && find . -type f -printf '%P\n' | sort) >"$scratch/installed"
if ! diff -u "$scratch/expected" "$scratch/installed" >"$scratch/diff"; then
    fail "the installed files differ from installed_files.txt (- missing, + unexpected):"
    tail -n +3 "$scratch/diff"
fi

[ -x "$prefix/bin/varno" ] || fail "bin/varno is not executable"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for png in "$prefix"/share/icons/hicolor/*x*/apps/varno.png; do
    [ -f "$png" ] || continue
    size=$(basename "$(dirname "$(dirname "$png")")")
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))
    height=$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))
    [ "${width}x${height}" = "$size" ] || fail "$size/apps/varno.png is ${width}x${height}"
done

desktop="$prefix/share/applications/varno.desktop"
metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects varno.desktop"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ "$exec_line" = varno ] || fail "the desktop entry runs '$exec_line', not varno"
    grep -qx 'Icon=varno' "$desktop" || fail "the desktop entry does not name the icon varno"
fi
if [ -n "$metainfo" ]; then
    appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejects $metainfo"
    # The tree as a whole: the launchable desktop entry and the icon are found next to it.
    appstreamcli validate-tree --no-net --strict "$root" ||
        fail "appstreamcli rejects the installed tree"
    version=$("$prefix/bin/varno" --version | awk '{print $2}')
    grep -q "<release version=\"$version\"" "$metainfo" ||
        fail "the AppStream file has no release of version $version (varno --version)"
    grep -q '<launchable type="desktop-id">varno.desktop</launchable>' "$metainfo" ||
        fail "the AppStream file does not launch varno.desktop"
fi

man_page="$prefix/share/man/man1/varno.1.gz"
if [ -f "$man_page" ]; then
    # As lintian reads it (its groff-message tag): every warning of man and groff fails.
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" \
        >/dev/null 2>"$scratch/man.err" || fail "man cannot format the manual page"
    [ -s "$scratch/man.err" ] && fail "man warns about the manual page: $(cat "$scratch/man.err")"
    MANWIDTH=200 man -l "$man_page" >"$scratch/man.txt" 2>/dev/null
    grep -q '^NAME' "$scratch/man.txt" && grep -q 'varno - camera viewer' "$scratch/man.txt" ||
        fail "the manual page has no NAME line 'varno - camera viewer ...'"
    # Each long option the program explains in its help has its own entry in the page.
    for option in $(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/varno" --help |
        grep -o -- '--[a-z][a-z-]*' | sort -u); do
        grep -Eq -- "^ +(-[a-z?], )?$option( |\$)" "$scratch/man.txt" ||
            fail "the manual page does not describe $option (varno --help lists it)"
    done
fi

if [ "$failures" -ne 0 ]; then
    echo "installed tree: $failures problem(s)"
    exit 1
fi
echo "installed tree: $(wc -l <"$scratch/installed") files, both validators and man pass"
