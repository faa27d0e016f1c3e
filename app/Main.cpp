#include "app/MeditationApp.h"

#if JUCE_LINUX
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#endif

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new MeditationApp();
}

#if JUCE_LINUX

int main (int argc, char* argv[])
{
    const InstanceClaim claim (instanceNameForThisUser());

    if (claim.outcome() == InstanceClaim::Outcome::handedOver)
        return 0;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;

    // The listener posts to the message manager from its own thread, so the message manager is made
    // before the listener starts and outlives it; JUCE's own initialisation inside main() nests in
    // this one. The factory must be installed first: only then does JUCE treat this as a standalone
    // application and quit cleanly on SIGINT.
    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    const InstanceListener listener (claim,
                                     []
                                     {
                                         juce::MessageManager::callAsync (
                                             []
                                             {
                                                 if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                     app->anotherInstanceStarted ({});
                                             });
                                     });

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
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

#endif
