#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user's machine gets it: built with CPack, its declared
# dependencies against what the programs really load, unpacked into a scratch
# root (the system is not touched), and run from there: quenari-render renders,
# and the desktop entry's command opens the window on a private display.
set -uo pipefail
build=$1
version=$2
sandbox_script=$3
built_render=$4

# shellcheck source=../e2e/sandbox.sh
source "$sandbox_script"
sandbox_begin
work=$SANDBOX_DIR/package
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$work/out/quenari_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }
root=$work/root
dpkg-deb -x "$deb" "$root"

field() { dpkg-deb -f "$deb" "$1"; }
appstreamcli validate-tree --no-net "$root" >"$work/tree" 2>&1 \
    || fail "the unpacked tree fails AppStream's checks: $(cat "$work/tree")"
[ "$(field Package)" = quenari ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project version $version"

# The Debian package that ships a library, found through the loader's cache.
library_package() {
    local path candidate
    path=$(ldconfig -p | awk -v name="$1" '$1 == name && /x86-64/ { print $NF; exit }')
    [ -n "$path" ] || return 1
    for candidate in "$path" "/usr$path" "${path#/usr}"; do
        dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1 && return 0
    done
    return 1
}
names_of() { tr ',' '\n' | sed 's/([^)]*)//g; s/ //g' | grep -v '^$' | sort -u; }

# Depends: exactly the packages of the libraries the programs link, each with the
# version its symbols need, and the few that JUCE opens itself or reads.
linked=$(for program in "$root"/usr/bin/*; do readelf -d "$program" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p'; done | sort -u)
linked_packages=$(for library in $linked; do
    library_package "$library" || echo "no package ships $library"
done | sort -u)
opened_by_juce='fontconfig-config
libx11-6
libxext6'
expected_depends=$(printf '%s\n%s\n' "$linked_packages" "$opened_by_juce" | sort -u)
depends=$(field Depends | names_of)
[ "$depends" = "$expected_depends" ] || fail "Depends differ from the linked libraries' packages:
$(diff <(echo "$expected_depends") <(echo "$depends"))"
for package in $linked_packages; do
    field Depends | tr ',' '\n' | grep -q "^ *$package (>= " || fail "Depends gives $package no minimum version"
done

# Every library the window code opens by name is declared, in Depends or Recommends.
declared=$(printf '%s, %s' "$(field Depends)" "$(field Recommends)" | tr '|' ',' | names_of)
opened=$(strings "$root/usr/bin/quenari" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u)
for library in $opened; do
    echo "$linked" | grep -qx "$library" && continue
    package=$(library_package "$library") || { fail "$library is opened but not installed here"; continue; }
    echo "$declared" | grep -qx "$package" || fail "quenari opens $library ($package), which the package does not declare"
done
echo "$opened" | grep -qx 'libX11.so.6' || fail "quenari no longer names libX11.so.6: is the list of opened libraries still right?"

# quenari-render from the package.
render=$root/usr/bin/quenari-render
"$render" --help >"$work/help" 2>&1 || fail "installed quenari-render --help exited $?"
head -1 "$work/help" | grep -q '^Usage: quenari-render' || fail "installed --help: $(head -1 "$work/help")"
[ "$("$render" --version)" = "quenari-render $version" ] || fail "installed --version: $("$render" --version)"
"$render" --output "$work/installed.wav" --events "$work/installed.csv" --sound 2 --minutes 0 --seconds 6 --stop-at 2 \
    2>"$work/summary" || fail "installed render failed: $(cat "$work/summary")"
grep -q 'rendered 5.0' "$work/summary" || fail "installed render did not end 3 s after the stop: $(cat "$work/summary")"
"$built_render" --output "$work/built.wav" --events "$work/built.csv" --sound 2 --minutes 0 --seconds 6 --stop-at 2 2>/dev/null
cmp -s "$work/installed.wav" "$work/built.wav" || fail "the installed quenari-render renders other audio than the built one"
cmp -s "$work/installed.csv" "$work/built.csv" || fail "the installed quenari-render renders other notes than the built one"

# The app, started by the desktop entry's command with the package's bin first on PATH.
desktop=$root/usr/share/applications/quenari.desktop
command=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ *%[fFuUick]//g')
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
sandbox_start_display || exit 1
sandbox_start_sound || exit 1
PATH=$root/usr/bin:$PATH bash -c "exec $command" </dev/null >"$work/app.log" 2>&1 &
app=$!
sandbox_track "$app"
window=$(sandbox_find_window '^Quenari$' 30 || true)
if [ -z "$window" ]; then
    fail "no mapped Quenari window within 20 s: $(cat "$work/app.log")"
else
    [ "$(readlink "/proc/$app/exe")" = "$root/usr/bin/quenari" ] \
        || fail "the desktop entry started $(readlink "/proc/$app/exe"), not the packaged quenari"
    xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "the window is not viewable"
    xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"" \
        || fail "WM_CLASS $(xprop -id "$window" WM_CLASS) does not match StartupWMClass=$wm_class"
    # grep reads the whole listing: with -q it would stop early and xprop die of SIGPIPE, which
    # pipefail counts as a failure.
    xprop -id "$window" _NET_WM_ICON | grep -cE '= 128, 128,|Icon \(128 x 128\)' >/dev/null \
        || fail "the window carries no 128 x 128 icon: $(xprop -id "$window" _NET_WM_ICON | head -c 200)"
    # Start is drawn in its full dark green once the output device is open, and
    # half transparent over the pale background while it is disabled.
    start_red=255
    for _ in $(seq 50); do
        import -window "$window" "$work/window.png" 2>/dev/null
        start_colour=$(convert "$work/window.png" -crop 1x1+240+705 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}')
        start_colour=${start_colour:-#FFFFFF}
        start_red=$((16#${start_colour:1:2}))
        [ "$start_red" -lt 96 ] && break
        sleep 0.2
    done
    [ "$start_red" -lt 96 ] || fail "Start is not enabled (pixel $start_colour): no sound device through the package's libraries"
    kill -INT "$app"
    status=0
    timeout 10 tail --pid="$app" -f /dev/null || fail "the packaged app did not quit within 10 s of SIGINT"
    wait "$app" || status=$?
    [ "$status" -eq 0 ] || fail "the packaged app exited $status on SIGINT: $(cat "$work/app.log")"
fi

[ "$failures" -eq 0 ] && echo "the package installs and runs"
exit $((failures > 0))
