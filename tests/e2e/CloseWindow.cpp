// SPDX-License-Identifier: GPL-3.0-or-later
// Asks an X window to close, as a window manager's close button does: a WM_DELETE_WINDOW message.
// Bare Xvfb has no window manager, and xdotool can only destroy or kill a window, never ask it.
//
//   e2e_close_window --prepare    create the window manager's atoms; run before the application
//                                 starts, since JUCE only looks up atoms that already exist
//   e2e_close_window WINDOW_ID    ask that window to close

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s --prepare | WINDOW_ID\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }

    const auto protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const auto deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    int status = 0;

    if (std::strcmp (argv[1], "--prepare") == 0)
    {
        for (const char* name : {"WM_TAKE_FOCUS", "WM_STATE", "_NET_WM_PING"})
            XInternAtom (display, name, False);
    }
    else
    {
        const auto window = static_cast<Window> (std::strtoul (argv[1], nullptr, 0));

        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (deleteWindow);
        event.xclient.data.l[1] = CurrentTime;

        status = XSendEvent (display, window, False, NoEventMask, &event) != 0 ? 0 : 1;
    }

    XSync (display, False);
    XCloseDisplay (display);
    return status;
}
