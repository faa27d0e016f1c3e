#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The same session on other machines: the engine's samples of each sound (two minutes) from this
# machine's build, which must be the ones quenari-render writes, then from the same build on an
# x86-64 without FMA (qemu's Nehalem), from a build for aarch64 run under qemu, from this machine's
# build run on Debian 13's C library, and from a build made on Debian 13 with its own compiler and
# JUCE. Every one must be byte for byte this machine's.
#
# Usage: same_samples_everywhere.sh BUILD_DIR. Needs root (a chroot) and the packages that
# `scripts/install-deps portability` installs.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:?usage: same_samples_everywhere.sh BUILD_DIR}")
minutes=2
jobs=${JOBS:-$(nproc)}

work=$(mktemp -d /tmp/same-samples.XXXXXX)
chroot_root=$work/debian-13
unmount_all() {
    for m in src dev proc; do
        if mountpoint -q "$chroot_root/$m"; then umount -l "$chroot_root/$m"; fi
    done
}
cleanup() {
    unmount_all
    # Never delete through a mount that did not go away.
    if ! mountpoint -q "$chroot_root/dev" && ! mountpoint -q "$chroot_root/proc" && ! mountpoint -q "$chroot_root/src"; then
        rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

fail() { echo "same-samples: $*" >&2; exit 1; }

# The aarch64 build: the world, the synth, the engine and the sample printer, on four JUCE modules.
# JUCE's CMake package sits under the host's architecture, and serves any.
juce_config=$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -1)
cmake -S . -B "$work/aarch64" -DCMAKE_BUILD_TYPE=Release -DQUENARI_ENGINE_ONLY=ON \
    -DJUCE_DIR="$(dirname "$juce_config")" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" >"$work/aarch64.log" 2>&1 \
    || { cat "$work/aarch64.log"; fail "the aarch64 build does not configure"; }
cmake --build "$work/aarch64" -j "$jobs" --target engine_samples >>"$work/aarch64.log" 2>&1 \
    || { tail -30 "$work/aarch64.log"; fail "the aarch64 build fails"; }

# Debian 13 as a chroot: its own C library and libstdc++ under this machine's binary.
# CI_DEBIAN_BASES, as for the release lane, may name a folder holding base-trixie to copy instead.
trixie_base=${CI_DEBIAN_BASES:+$CI_DEBIAN_BASES/base-trixie}
if [ -z "$trixie_base" ] || [ ! -x "$trixie_base/usr/bin/apt-get" ]; then
    mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    debootstrap --variant=minbase trixie "$chroot_root" "${mirror:-http://deb.debian.org/debian}" \
        >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; fail "no Debian 13 to run on"; }
else
    cp -a "$trixie_base" "$chroot_root"
fi
mkdir -p "$chroot_root/opt/quenari" "$chroot_root/src"
cp "$build/bin/engine_samples" "$chroot_root/opt/quenari/"
for m in dev proc; do mount --bind "/$m" "$chroot_root/$m"; done
mount --bind "$PWD" "$chroot_root/src" && mount -o remount,ro,bind "$chroot_root/src"
chroot "$chroot_root" /bin/sh -c 'ldd --version | head -1' >"$work/debian-13-libc"

# The engine built on Debian 13, from this source tree, with the packages its own install-deps picks.
mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
rm -f "$chroot_root/etc/apt/sources.list"
printf 'Types: deb\nURIs: %s\nSuites: trixie trixie-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "${mirror:-http://deb.debian.org/debian}" >"$chroot_root/etc/apt/sources.list.d/debian.sources"
cp /etc/resolv.conf "$chroot_root/etc/resolv.conf" 2>/dev/null || true
chroot "$chroot_root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root /bin/sh -c "
    set -e
    /src/scripts/install-deps engine-only
    cmake -S /src -B /root/build -DCMAKE_BUILD_TYPE=Release -DQUENARI_ENGINE_ONLY=ON
    cmake --build /root/build -j $jobs --target engine_samples" >"$work/debian-13-build.log" 2>&1 \
    || { tail -30 "$work/debian-13-build.log"; fail "the build on Debian 13 fails"; }

qemu_x86_64=$(command -v qemu-x86_64-static || command -v qemu-x86_64)
qemu_aarch64=$(command -v qemu-aarch64-static || command -v qemu-aarch64)

# The WAV's data chunk, the samples as quenari-render wrote them.
wav_samples() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 12
while at + 8 <= len(data):
    name, size = struct.unpack_from("<4sI", data, at)
    if name == b"data":
        sys.stdout.buffer.write(data[at + 8 : at + 8 + size])
        break
    at += 8 + size + (size & 1)
PY
}

run_sound() {
    local sound=$1 out=$work/sound-$1
    mkdir -p "$out"
    "$build/bin/quenari-render" --sound "$sound" --minutes "$minutes" --output "$out/render.wav" >/dev/null
    wav_samples "$out/render.wav" >"$out/renderer.f32"
    "$build/bin/engine_samples" "$sound" "$minutes" >"$out/here.f32"
    "$qemu_x86_64" -cpu Nehalem "$build/bin/engine_samples" "$sound" "$minutes" >"$out/nehalem.f32"
    "$qemu_aarch64" -L /usr/aarch64-linux-gnu "$work/aarch64/bin/engine_samples" "$sound" "$minutes" \
        >"$out/aarch64.f32"
    chroot "$chroot_root" /opt/quenari/engine_samples "$sound" "$minutes" >"$out/debian-13.f32"
    chroot "$chroot_root" /root/build/bin/engine_samples "$sound" "$minutes" >"$out/built-on-debian-13.f32"
}

pids=()
for sound in 0 1 2; do
    run_sound "$sound" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a run of the engine failed"; done

status=0
expected_bytes=$((minutes * 60 * 48000 * 2 * 4))
for sound in 0 1 2; do
    out=$work/sound-$sound
    here=$(sha256sum <"$out/here.f32" | cut -d' ' -f1)
    [ "$(stat -c %s "$out/here.f32")" -eq "$expected_bytes" ] || fail "sound $sound: $(stat -c %s "$out/here.f32") bytes, not $expected_bytes"
    for machine in renderer nehalem aarch64 debian-13 built-on-debian-13; do
        got=$(sha256sum <"$out/$machine.f32" | cut -d' ' -f1)
        if [ "$got" = "$here" ]; then
            echo "sound $sound, $machine: the same samples ($here)"
        else
            echo "sound $sound, $machine: DIFFERENT samples ($got, here $here)"
            cmp "$out/here.f32" "$out/$machine.f32" | head -1 || true
            status=1
        fi
    done
done
echo "(Debian 13: $(cat "$work/debian-13-libc"), $(chroot "$chroot_root" g++ --version | head -1))"
exit $status
