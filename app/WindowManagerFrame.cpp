// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 declarations come only to this file: their macros and type names (Window, None, Bool)
// would clash with the application's own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/WindowManagerFrame.h"

#include <algorithm>
#include <thread>

namespace
{

bool windowManagerSupports (::Display* display, Atom feature)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xDefaultRootWindow (display);
    const auto supported = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_SUPPORTED");
    if (supported == None)
        return false;

    const juce::XWindowSystemUtilities::GetXProperty property (display, root, supported, 0, 4096, false,
                                                               XA_ATOM);
    if (!property.success || property.actualFormat != 32)
        return false;

    // Format-32 properties come to the client as longs, whatever the width of a long.
    const auto* atoms = reinterpret_cast<const long*> (property.data);
    return std::find (atoms, atoms + property.numItems, static_cast<long> (feature)) !=
           atoms + property.numItems;
}

} // namespace

juce::ComponentPeer::OptionalBorderSize frameBeforeMapping (juce::ComponentPeer& unmappedWindow,
                                                            std::chrono::milliseconds patience)
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return {};

    const auto request =
        juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_REQUEST_FRAME_EXTENTS");
    // Only a window manager that says it answers is asked, so that no launch waits for an answer that
    // cannot come; without a window manager nothing says so.
    if (request == None || !windowManagerSupports (display, request))
        return {};

    const auto window =
        static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (unmappedWindow.getNativeHandle()));
    auto* x = juce::X11Symbols::getInstance();
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = request;
        event.xclient.format = 32;
        x->xSendEvent (display, x->xDefaultRootWindow (display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x->xFlush (display);
    }

    // The answer is a property of the window; the message loop has not started, so it is looked for.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;)
    {
        if (const auto frame = windowSystem->getBorderSize (window))
            return juce::ComponentPeer::OptionalBorderSize{
                (*frame).multipliedBy (1.0 / unmappedWindow.getPlatformScaleFactor())};
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}
