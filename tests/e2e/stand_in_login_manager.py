#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The login manager's Inhibit, as far as a client sees it, recording every call.

    stand_in_login_manager.py LOG

Owns org.freedesktop.login1 on the bus it is started on. Inhibit answers with the writing end of a
pipe and writes "inhibit WHAT WHO MODE WHY"; once every copy of that end is closed, which is how a
client lets go, it writes "released". "ready" is written once the name is owned.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

log = open(sys.argv[1], "a", buffering=1)


def watch_release(read_end):
    def released(fd, condition):
        log.write("released\n")
        os.close(fd)
        return False

    GLib.io_add_watch(read_end, GLib.IO_HUP | GLib.IO_IN | GLib.IO_ERR, released)


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        watch_release(read_end)
        log.write(f"inhibit {what} {who} {mode} {why}\n")
        handed = dbus.types.UnixFd(write_end)
        os.close(write_end)
        return handed


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
name = dbus.service.BusName("org.freedesktop.login1", bus)
manager = Manager(bus, "/org/freedesktop/login1")
log.write("ready\n")
GLib.MainLoop().run()
