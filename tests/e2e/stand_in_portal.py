#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop portal's Inhibit, as far as a client sees it, recording every call.

    stand_in_portal.py LOG

Owns org.freedesktop.portal.Desktop on the session bus. Inhibit answers with a Request object of
its own and writes "inhibit FLAGS REQUEST REASON"; Close on that request writes "close REQUEST".
"ready" is written once the name is owned.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

log = open(sys.argv[1], "a", buffering=1)


class Request(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        log.write(f"close {self.__dbus_object_path__}\n")
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.requests = 0

    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o",
                         sender_keyword="sender")
    def Inhibit(self, window, flags, options, sender):
        self.requests += 1
        path = f"/org/freedesktop/portal/desktop/request/{sender[1:].replace('.', '_')}/r{self.requests}"
        Request(self.connection, path)
        log.write(f"inhibit {int(flags)} {path} {options.get('reason', '')}\n")
        return dbus.ObjectPath(path)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
portal = Portal(bus)
log.write("ready\n")
GLib.MainLoop().run()
