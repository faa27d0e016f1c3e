// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

} // namespace

// Every test runs on this thread, which JUCE takes as its message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Listing the tests needs no display.
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();

    // JUCE installs its X error handlers only in what it takes for an application. On a bare X server
    // with no window manager, window properties such as WM_STATE are missing, and Xlib's own handler
    // would end the test at the first such harmless error, as it never would the application.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    return RUN_ALL_TESTS();
}
