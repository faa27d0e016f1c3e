# SPDX-License-Identifier: GPL-3.0-or-later
# `make package`: a Debian package of what Install.cmake installs.
#
# The shared libraries the programs link come from dpkg-shlibdeps, run over the
# stripped binaries, never from a hand-written list. What it cannot see is what
# JUCE opens itself with dlopen() and the data it reads:
#   - libX11 and libXext: without them JUCE opens no window at all (Depends);
#   - /etc/fonts/fonts.conf, from fontconfig-config, which also pulls in a font:
#     JUCE finds its fonts through it, and without it the window has no text
#     (Depends);
#   - libXcursor, libXinerama, libXrandr and libXss: cursors, screen layout and
#     keeping the screen saver off, each skipped when missing (Recommends);
#   - an ALSA plugin that reaches the desktop's sound server, since the app plays
#     through ALSA's default device (Recommends).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenari)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quenari developers")
set(QUENARI_PACKAGE_MAINTAINER "The Quenari developers <developers@quenari.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUENARI_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slow generative music for a quiet meditation")
set(CPACK_PACKAGE_DESCRIPTION [[
Quenari plays a slow generative melody for a timed meditation session.
Pick one of three sounds, a session length, the volume, reverb and delay,
and press Start; the session fades in and out gently while a breathing
circle and a countdown show where it stands. Every note is computed live
from a small simulated world; nothing is recorded or loaded.

quenari-render plays a session offline into a WAV, FLAC, Opus, Vorbis or MP3
file, at a chosen loudness if asked, or into a list of notes.]])
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, fontconfig-config")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libxcursor1, libxinerama1, libxrandr2, libxss1, libasound2-plugins | pipewire-alsa")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# The package is made of what is already built: `make package` builds first,
# and the package test must not start a build of its own while other tests run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)
