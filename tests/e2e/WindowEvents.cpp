// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what happens to every top-level X window from the moment it is created: its creation, each
// change of its geometry, each map and unmap, and each time a window manager reparents it. xev can
// only watch a window that exists already, and so misses what a new window goes through before it
// is first mapped, which is what a window manager judges it by.
//
//   e2e_window_events    one line per event on standard output, flushed at once:
//                          ready                    listening; start the program to watch now
//                          create WINDOW X Y W H
//                          configure WINDOW X Y W H (X Y relative to the parent)
//                          map WINDOW
//                          unmap WINDOW
//                          reparent WINDOW PARENT
//                          destroy WINDOW
//                        WINDOW is a decimal id, as xdotool prints it. It runs until it is stopped.

#include <X11/Xlib.h>

#include <cstdio>
#include <unordered_map>

namespace
{

void printGeometry (const char* what, Window window, int x, int y, int width, int height)
{
    std::printf ("%s %lu %d %d %d %d\n", what, window, x, y, width, height);
    std::fflush (stdout);
}

void printWindows (const char* what, Window window, Window other = None)
{
    if (other == None)
        std::printf ("%s %lu\n", what, window);
    else
        std::printf ("%s %lu %lu\n", what, window, other);
    std::fflush (stdout);
}

// A window may be gone before we listen to it, as a window manager's short-lived ones often are: the
// error that the server then sends is no reason to stop.
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

int main()
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "e2e_window_events: cannot open the display\n");
        return 1;
    }

    XSetErrorHandler (ignoreError);
    const auto root = DefaultRootWindow (display);
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, False);
    std::printf ("ready\n");
    std::fflush (stdout);

    // Each top-level window's parent: the root's notices tell of its direct children only, and a
    // window's own tell of it wherever a window manager puts it, but may come too late for its first
    // changes. Each change is printed once, from whichever of the two reaches us for its parent.
    std::unordered_map<Window, Window> parents;
    const auto toldByRightSide = [&] (Window told, Window window)
    {
        const auto found = parents.find (window);
        if (found == parents.end())
            return false;
        return (found->second == root) == (told == root);
    };

    for (;;)
    {
        XEvent event{};
        XNextEvent (display, &event);

        switch (event.type)
        {
            case CreateNotify:
            {
                const auto& created = event.xcreatewindow;
                if (created.parent != root)
                    break;
                parents[created.window] = root;
                XSelectInput (display, created.window, StructureNotifyMask);
                printGeometry ("create", created.window, created.x, created.y, created.width, created.height);
                break;
            }
            case ConfigureNotify:
            {
                const auto& configured = event.xconfigure;
                // A window manager's synthetic notices repeat a change in other coordinates.
                if (configured.send_event || !toldByRightSide (configured.event, configured.window))
                    break;
                printGeometry ("configure", configured.window, configured.x, configured.y, configured.width,
                               configured.height);
                break;
            }
            case MapNotify:
                if (toldByRightSide (event.xmap.event, event.xmap.window))
                    printWindows ("map", event.xmap.window);
                break;
            case UnmapNotify:
                if (toldByRightSide (event.xunmap.event, event.xunmap.window))
                    printWindows ("unmap", event.xunmap.window);
                break;
            case ReparentNotify:
            {
                const auto& reparented = event.xreparent;
                // Told both by the old parent, when that is the root, and by the window itself, which
                // may not be listened to yet.
                const auto known = parents.find (reparented.window);
                if (known == parents.end() || known->second == reparented.parent)
                    break;
                parents[reparented.window] = reparented.parent;
                printWindows ("reparent", reparented.window, reparented.parent);
                break;
            }
            case DestroyNotify:
                if (toldByRightSide (event.xdestroywindow.event, event.xdestroywindow.window))
                {
                    printWindows ("destroy", event.xdestroywindow.window);
                    parents.erase (event.xdestroywindow.window);
                }
                break;
            default:
                break;
        }
    }
}
