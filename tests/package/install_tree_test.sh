#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `make install` into a staging folder under a prefix of its own: every file in
# its place, the desktop entry and the AppStream metadata valid and agreeing with
# each other, and the manual page describing the options quenari-render has.
set -uo pipefail
build=$1
stage=$(mktemp -d)
notes=$(mktemp -d)
trap 'rm -rf "$stage" "$notes"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=/opt/quenari-test
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$notes/install.log" 2>&1 \
    || { cat "$notes/install.log"; echo "FAIL: cmake --install"; exit 1; }
root=$stage$prefix

expected='bin/quenari
bin/quenari-render
share/applications/quenari.desktop
share/doc/quenari/copyright
share/icons/hicolor/scalable/apps/quenari.svg
share/man/man1/quenari-render.1.gz
share/man/man1/quenari.1.gz
share/metainfo/org.quenari.Quenari.metainfo.xml'
[ -d "$root" ] || fail "nothing under the prefix $prefix inside DESTDIR"
installed=$(cd "$stage" && find . -type f | sed "s|^\./${prefix#/}/||" | sort)
[ "$installed" = "$expected" ] || fail "installed files differ from the expected list:
$(diff <(echo "$expected") <(echo "$installed"))"
for program in quenari quenari-render; do
    [ -x "$root/bin/$program" ] || fail "$program is not executable"
done

# The desktop entry and the metadata, as the desktop and software centres read them.
desktop=$root/share/applications/quenari.desktop
metainfo=$root/share/metainfo/org.quenari.Quenari.metainfo.xml
desktop-file-validate "$desktop" >"$notes/dfv" 2>&1 || fail "desktop-file-validate: $(cat "$notes/dfv")"
[ ! -s "$notes/dfv" ] || fail "desktop-file-validate has remarks: $(cat "$notes/dfv")"
appstreamcli validate --no-net "$metainfo" >"$notes/asv" 2>&1 || fail "appstreamcli validate: $(cat "$notes/asv")"
grep -q '^[WE]:' "$notes/asv" && fail "appstreamcli reports warnings or errors: $(cat "$notes/asv")"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ -x "$root/bin/$(entry Exec | cut -d' ' -f1)" ] || fail "Exec=$(entry Exec) is not an installed program"
[ -f "$root/share/icons/hicolor/scalable/apps/$(entry Icon).svg" ] || fail "Icon=$(entry Icon) is not installed"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ -f "$root/share/applications/$launchable" ] || fail "the metadata launches '$launchable', which is not installed"
component=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[ "$(basename "$metainfo")" = "$component.metainfo.xml" ] || fail "metadata file is not named after its id $component"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
    [ -x "$root/bin/$binary" ] || fail "the metadata provides $binary, which is not installed"
done

# The licence, stated the same way in the copyright file and the metadata.
copyright=$root/share/doc/quenari/copyright
grep -q '^Files: \*$' "$copyright" && grep -A2 '^Files: \*$' "$copyright" | grep -q '^License: GPL-3.0-or-later$' \
    || fail "the copyright file does not put Quenari under GPL-3.0-or-later"
[ "$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$metainfo")" = GPL-3.0-or-later ] \
    || fail "the metadata's project_license is not GPL-3.0-or-later"

# The icon is a drawing that scales: an SVG whose root declares a square view box.
grep -q '<svg[^>]*viewBox="0 0 \([0-9]*\) \1"' "$root/share/icons/hicolor/scalable/apps/quenari.svg" \
    || fail "the icon has no square viewBox"

# The manual page of quenari-render against its --help: every option, with the same defaults.
page=$root/share/man/man1/quenari-render.1.gz
for manual in "$page" "$root/share/man/man1/quenari.1.gz"; do
    gzip -t "$manual" || fail "$manual is not gzip"
    zcat "$manual" | groff -man -Tutf8 -ww -z 2>"$notes/groff" || fail "groff cannot read $manual"
    [ ! -s "$notes/groff" ] || fail "groff warns about $manual: $(cat "$notes/groff")"
done
zcat "$page" | groff -man -Tascii -rLL=400n -rHY=0 -P-cbou 2>/dev/null >"$notes/page.txt"
"$root/bin/quenari-render" --help >"$notes/help.txt"
help_options=$(grep -oE -- '^ {2,6}(-h, )?--[a-z-]+' "$notes/help.txt" | grep -o -- '--[a-z-]*' | sort)
page_options=$(sed -n '/^OPTIONS/,/^EXIT STATUS/p' "$notes/page.txt" | grep -o -- '^ \{7\}\(-h, \)\?--[a-z-]*' \
    | grep -o -- '--[a-z-]*' | sort)
[ -n "$help_options" ] || fail "no options found in --help"
[ "$help_options" = "$page_options" ] || fail "the manual page and --help list different options:
$(diff <(echo "$help_options") <(echo "$page_options"))"
while read -r option value; do
    description=$(awk -v option="$option" '
        /^       -/ { inside = ($1 == option); next }
        inside' "$notes/page.txt" | tr -s ' \n' ' ')
    echo "$description" | grep -q "The default is $value\." \
        || fail "the manual page does not give $option the default $value of --help: $description"
done < <(sed -n 's/^  \(--[a-z-]*\) .*(default \([0-9.]*\))$/\1 \2/p' "$notes/help.txt")
grep -q ' 0 .* 1 .* 2 ' <(sed -n '/^EXIT STATUS/,/^EXAMPLES/p' "$notes/page.txt" | tr -s ' \n' ' ') \
    || fail "the manual page has no exit statuses 0, 1 and 2"

[ "$failures" -eq 0 ] && echo "the installed tree is complete and valid"
exit $((failures > 0))
