#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# patches_apply.sh PATCH_PROGRAM JUCE_MODULES_DIR MODULE PATCH [MODULE PATCH...]: applies each patch, in
# the order given, to a fresh copy of its module, exactly (no fuzz), as the build does.
set -euo pipefail
patch_program=$1 modules=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
while [ $# -gt 0 ]; do
    module=$1 patch=$2
    shift 2
    [ -d "$scratch/$module" ] || cp -r "$modules/$module" "$scratch/"
    echo "$(basename "$patch") on $module"
    (cd "$scratch/$module" && "$patch_program" -p1 --fuzz=0 --forward --batch --no-backup-if-mismatch -i "$patch") \
        || { echo "FAIL: $patch does not apply to $modules/$module"; exit 1; }
done
