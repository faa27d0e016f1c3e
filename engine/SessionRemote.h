// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

/** A session as something outside the window works it, the desktop's player controls and media keys:
    what it shows of the session, and the two controls they may use, each used as the user would use
    it, so that the window shows and does the same as for a click. Message thread, but for
    elapsedSeconds. */
class SessionRemote
{
public:
    /** What is shown of the session. */
    struct Summary
    {
        /** The engine's session state (MeditationEngine::State). */
        int state = -1;
        std::string soundName;
        /** Session length; 0 for no limit. */
        int minutes = 0;
        /** The volume, 0 to 1. */
        double volume = 0.0;

        bool operator== (const Summary& other) const
        {
            return state == other.state && soundName == other.soundName && minutes == other.minutes &&
                   volume == other.volume;
        }
        bool operator!= (const Summary& other) const { return !operator== (other); }
    };

    virtual ~SessionRemote() = default;

    virtual Summary summary() const = 0;

    /** Does what a click on the Start/Stop button does now; nothing while the button is disabled. */
    virtual void pressStartButton() = 0;

    /** Moves the volume slider to a value of 0 to 100, as the user would. */
    virtual void moveVolumeSlider (double percent) = 0;

    /** How far the session has played, in seconds. Any thread. */
    virtual double elapsedSeconds() const noexcept = 0;

    /** Called once the summary has changed; set by whoever shows it. */
    std::function<void()> onSummaryChange;
};
