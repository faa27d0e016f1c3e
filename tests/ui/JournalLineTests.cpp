// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MeditationView.h"

#include "Contrast.h"
#include "MeditationViewProbe.h"
#include "TemporaryHome.h"
#include "ViewImages.h"

#include "journal/JournalFile.h"
#include "ui/Palette.h"
#include "ui/ViewFrame.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace
{

/** A view in a home of its own, whose journal may be prepared before the view opens. No sound server is
    reachable, so the test plays the audio thread's part in the control block. */
class JournalLine : public ::testing::Test
{
protected:
    // Declared before the view, so it is destroyed after it and the journal's folder outlasts the
    // view.
    TemporaryHome home;
    std::unique_ptr<ViewWithParts> view;

    // With the timer stopped, the view moves on only when a test calls tick(). The returned probe
    // refers to the view, so it must not be used once the view is reset or open() is called again.
    MeditationViewProbe open()
    {
        view = std::make_unique<ViewWithParts>();
        auto probe = MeditationViewProbe{*view};
        probe.stopTimer();
        return probe;
    }

    // Call this before open() for sessions the view should find when it starts. Entries are
    // stamped with the present time, which puts them in the current week, and all have a planned
    // length of 10 minutes, whatever their seconds.
    void writeSessions (std::initializer_list<int> seconds) const
    {
        JournalFile journal (home.journalFile().getFullPathName().toStdString());
        for (const int each : seconds)
            journal.append (journal_format::entryStartingAt (std::time (nullptr), "Still water", 10, each,
                                                             SessionEnding::complete));
    }

    // Takes a session from start to end in three ticks. The tick after each change lets the view
    // see it: first running at 0 seconds, then the time played, then the end state. The elapsed
    // time is left alone at the end, so it is still there to be recorded.
    static void runSession (const MeditationViewProbe& probe, double seconds, MeditationEngine::State end)
    {
        auto& engine = probe.engine();
        engine.sessionState.store (MeditationEngine::running);
        engine.elapsedSeconds.store (0.0);
        probe.tick();
        engine.elapsedSeconds.store (seconds);
        probe.tick();
        engine.sessionState.store (end);
        probe.tick();
    }

    std::vector<std::string> journalLines() const
    {
        juce::StringArray lines;
        lines.addLines (home.journalFile().loadFileAsString());
        lines.removeEmptyStrings();
        std::vector<std::string> text;
        // Drops everything up to the first comma, which is the start time and differs on every
        // run. The heading row loses its first column name in the same way and stays as element 0.
        for (const auto& line : lines)
            text.push_back (line.fromFirstOccurrenceOf (",", false, false).toStdString());
        return text;
    }
};

TEST_F (JournalLine, theWeeksSessionsAreOneQuietLineBelowTheControls)
{
    writeSessions ({600, 900});
    const auto probe = open();

    // 600 and 900 seconds make 1500, or 25 minutes: the time played is summed, not the planned 10
    // minutes of each entry.
    EXPECT_TRUE (showsText (paintView (*view), "This week: 2 sessions, 25 minutes", ViewAreas::journal, 16.0f,
                            quietColour));

    for (const auto* control : {static_cast<juce::Component*> (&probe.startButton()),
                                static_cast<juce::Component*> (&probe.speakersButton())})
        EXPECT_LE (control->getBottom(), ViewAreas::journal.getY()) << control->getName();
    EXPECT_TRUE (view->getLocalBounds().contains (ViewAreas::journal));
    EXPECT_GE (contrast (Palette::quietColour, Palette::backgroundColour), 4.5);
}

TEST_F (JournalLine, nothingShowsWhileTheJournalIsEmpty)
{
    open();
    const auto picture = paintView (*view);

    int inked = 0;
    // Scans the full width of the view, not just the journal area's, so text that strays sideways
    // is caught too.
    for (int y = ViewAreas::journal.getY(); y < ViewAreas::journal.getBottom(); ++y)
        for (int x = 0; x < view->getWidth(); ++x)
            inked += picture.getPixelAt (x, y) != viewBackground ? 1 : 0;
    EXPECT_EQ (inked, 0);
    EXPECT_FALSE (home.journalFile().exists()) << "opening the window wrote a journal";
}

TEST_F (JournalLine, aSessionThatEndsIsAddedAndTheLineCountsIt)
{
    writeSessions ({600});
    const auto probe = open();

    runSession (probe, 93.4, MeditationEngine::idle);
    // This 30-second session is missing from the expected lines below: one this short leaves no
    // entry, while the 93.4 seconds before it are recorded as 93.
    runSession (probe, 30.0, MeditationEngine::idle);
    // Changed between sessions, so the last entry must carry the new length and sound while the
    // earlier ones keep theirs.
    probe.engine().minutes.store (20);
    probe.engine().sound.store (2);
    runSession (probe, 1200.0, MeditationEngine::complete);

    EXPECT_EQ (journalLines(),
               (std::vector<std::string>{"sound,minutes,seconds,ending", "Still water,10,600,complete",
                                         "Still water,10,93,stopped", "Night sky,20,1200,complete"}));
    // 600 + 93 + 1200 seconds are 1893, or 31.55 minutes, shown rounded down as 31.
    EXPECT_TRUE (showsText (paintView (*view), "This week: 3 sessions, 31 minutes", ViewAreas::journal, 16.0f,
                            quietColour));
}

TEST_F (JournalLine, aSessionThatSoundsAsTheAppQuitsIsAddedOnceAsTheQuitBegins)
{
    const auto probe = open();
    auto& engine = probe.engine();
    engine.sessionState.store (MeditationEngine::running);
    engine.elapsedSeconds.store (75.2);
    probe.tick();

    // The engine is still running here and no end state is ever stored, so the entry must come
    // from this call, with 75.2 seconds written as 75.
    view->fadeOutForQuit();
    EXPECT_EQ (journalLines(),
               (std::vector<std::string>{"sound,minutes,seconds,ending", "Still water,10,75,quit"}));

    view.reset();
    // Two lines are the heading and the one entry, so destroying the view must not record the
    // session a second time.
    EXPECT_EQ (journalLines().size(), 2u) << "closing the view added the session again";
}

} // namespace
