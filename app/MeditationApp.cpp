#include "app/MeditationApp.h"

#include "app/DesktopIntegration.h"
#include "app/WindowIcon.h"
#include "ui/MeditationView.h"

MeditationApp::Window::Window()
    : juce::DocumentWindow ("Quenari", juce::Colour (0xfff5f3eb), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MeditationView(), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());

    // With the native title bar the icon goes to the window manager through the peer, which the
    // calls above have made anew. It is set before the window is mapped, so that neither the
    // window manager nor the panel ever sees the window without it.
    if (auto* peer = getPeer())
        peer->setIcon (windowIcon());

    setVisible (true);
}

void MeditationApp::Window::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

MeditationApp::MeditationApp() = default;
MeditationApp::~MeditationApp() = default;

const juce::String MeditationApp::getApplicationName()
{
    return "Quenari";
}

const juce::String MeditationApp::getApplicationVersion()
{
    return QUENARI_VERSION;
}

bool MeditationApp::moreThanOneInstanceAllowed()
{
#if JUCE_LINUX
    // JUCE's own lock here is one file for the whole machine, which would keep a second user of the
    // computer from starting the application at all, and it forwards nothing to the running
    // instance. main() keeps to one instance per user instead, before JUCE starts.
    return true;
#else
    return false;
#endif
}

void MeditationApp::initialise (const juce::String&)
{
    mainWindow = std::make_unique<Window>();

    if (auto* view = dynamic_cast<MeditationView*> (mainWindow->getContentComponent()))
        desktop = std::make_unique<DesktopIntegration> (*mainWindow, *view);
}

void MeditationApp::shutdown()
{
    desktop = nullptr;
    mainWindow = nullptr;
}

void MeditationApp::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
        mainWindow->toFront (true);
}

void MeditationApp::systemRequestedQuit()
{
    quit();
}
