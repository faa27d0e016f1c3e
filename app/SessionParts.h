// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/AudioOutput.h"
#include "engine/MeditationEngine.h"
#include "journal/SessionJournal.h"
#include "prefs/SavedChoices.h"

/** What the window's view works on, owned by the shell: the engine, whose control block is the only
    copy of the user's choices while the app runs, the output it plays on, the choices kept between
    runs and the journal of the sessions sat.

    The members are built in the order they are declared: the output opens before the choices are
    loaded, as the view then finds them in the control block. Teardown runs in reverse, so the file
    saves every choice, while the sound of a quit dies away, before the output goes, and the output,
    its player and device manager go before the engine they play. Message thread only.
*/
class SessionParts
{
public:
    MeditationEngine engine;
    AudioOutput output{engine, [this] (int size, double rate) { prepareEngineAfterStall (size, rate); }};
    SavedChoices choices{engine};
    SessionJournal journal{JournalFile (JournalFile::defaultPath())};

private:
    /** Nothing calls the engine while no device is open, so a session can end when a stalled device
        is closed exactly as a device restart ends it, and the window says so at once. */
    void prepareEngineAfterStall (int blockSize, double sampleRate)
    {
        engine.prepareToPlay (blockSize, sampleRate);
    }
};
