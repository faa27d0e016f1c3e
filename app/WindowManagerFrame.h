// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

/** The frame (title bar and borders) that the window manager will draw around a window it has not yet
    been shown, in the window's own units, as ComponentPeer::getFrameSizeIfPresent() gives it once the
    window is framed.

    The window manager is asked (EWMH's _NET_REQUEST_FRAME_EXTENTS) and its answer waited for, for at
    most patience; nothing where there is no window manager, where it does not say that it answers
    such requests, or where it does not answer in time. A window sized and placed for its real frame
    before it is first mapped is placed whole by the window manager, and never moves or changes size
    once shown. */
juce::ComponentPeer::OptionalBorderSize frameBeforeMapping (juce::ComponentPeer& unmappedWindow,
                                                            std::chrono::milliseconds patience);
