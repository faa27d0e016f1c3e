// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MeditationApp.h"
#include "journal/JournalFile.h"
#include "journal/JournalReport.h"

#include <cstring>
#include <ctime>

#if JUCE_LINUX
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"

#include <memory>
#include <utility>
#endif

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new MeditationApp();
}

namespace
{
/** `quenari --journal` only reads the journal: it answers before a running instance is looked for and
    before JUCE starts, so that it opens no window and disturbs no session. */
bool asksForJournal (int argc, char* argv[])
{
    return argc == 2 && std::strcmp (argv[1], "--journal") == 0;
}
} // namespace

#if JUCE_LINUX

namespace
{

bool quitting()
{
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

/** Answers a later launch "ok" only once the window has been brought forward on the message
    thread. An instance that has begun to quit hangs up instead, at once if it knows already, and
    the launch then starts an instance of its own when this one is gone. */
void bringForwardAndAnswer (PendingLaunch launch)
{
    if (quitting())
        return;

    juce::MessageManager::callAsync (
        [pending = std::make_shared<PendingLaunch> (std::move (launch))]
        {
            auto* app = juce::JUCEApplicationBase::getInstance();
            if (app == nullptr || quitting())
                return;
            app->anotherInstanceStarted ({});
            pending->acknowledge();
        });
}

} // namespace

int main (int argc, char* argv[])
{
    if (asksForJournal (argc, argv))
        return printJournalReport (stdout, JournalFile::defaultPath(), std::time (nullptr));

    const InstanceClaim claim (instanceNameForThisUser());

    if (claim.outcome() == InstanceClaim::Outcome::handedOver)
        return 0;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;

    // The listener posts to the message manager from its own thread, so the message manager is made
    // before the listener starts and outlives it; JUCE's own initialisation inside main() nests in
    // this one. The factory must be installed first: only then does JUCE treat this as a standalone
    // application and quit cleanly on SIGINT.
    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    const InstanceListener listener (claim, [] (PendingLaunch launch)
                                     { bringForwardAndAnswer (std::move (launch)); });

    // A session manager's SIGTERM or a closed terminal's SIGHUP quits as the close button does.
    const QuitSignals quitSignals (
        []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

#else

int main (int argc, char* argv[])
{
    if (asksForJournal (argc, argv))
        return printJournalReport (stdout, JournalFile::defaultPath(), std::time (nullptr));

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

#endif
