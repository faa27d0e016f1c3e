#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""RealtimeKit (rtkit) as far as a client sees it, recording every request.

    stand_in_rtkit.py LOG grant|refuse|ignore

Owns org.freedesktop.RealtimeKit1 on the bus it is started on, with rtkit's limits (priority 20 at the
most, RLIMIT_RTTIME at most 200 ms). Like rtkit, it grants MakeThreadRealtimeWithPID only for a thread
of the process named whose hard RLIMIT_RTTIME is within its limit, and writes
"realtime PID TID PRIORITY RTTIME_HARD THREAD_NAME" before making the thread SCHED_RR where it has the
right to; every refusal writes "refused WHY" and answers AccessDenied. With ignore, it writes
"ignored PID TID" and never answers the request, as an rtkit that hangs would. "ready" is written once
the name is owned.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.RealtimeKit1"
MAX_REALTIME_PRIORITY = 20
MIN_NICE_LEVEL = -15
RTTIME_USEC_MAX = 200000

log = open(sys.argv[1], "a", buffering=1)
mode = sys.argv[2]


class AccessDenied(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.AccessDenied"


def hard_rttime(pid):
    with open(f"/proc/{pid}/limits") as limits:
        for line in limits:
            if line.startswith("Max realtime timeout"):
                hard = line.split()[4]
                return float("inf") if hard == "unlimited" else int(hard)
    return float("inf")


def refuse(why):
    log.write(f"refused {why}\n")
    raise AccessDenied(why)


class RealtimeKit(dbus.service.Object):
    @dbus.service.method(INTERFACE, in_signature="ttu", out_signature="", async_callbacks=("answer", "fail"))
    def MakeThreadRealtimeWithPID(self, pid, tid, priority, answer, fail):
        if mode == "ignore":
            log.write(f"ignored {pid} {tid}\n")
            return
        try:
            self.make_realtime(pid, tid, priority)
        except dbus.DBusException as refusal:
            fail(refusal)
            return
        answer()

    def make_realtime(self, pid, tid, priority):
        if mode != "grant":
            refuse("by policy")
        if not os.path.exists(f"/proc/{pid}/task/{tid}"):
            refuse(f"thread {tid} is not one of process {pid}")
        rttime = hard_rttime(pid)
        if rttime > RTTIME_USEC_MAX:
            refuse(f"RLIMIT_RTTIME {rttime} above {RTTIME_USEC_MAX}")
        if not 1 <= priority <= MAX_REALTIME_PRIORITY:
            refuse(f"priority {priority}")
        with open(f"/proc/{pid}/task/{tid}/comm") as comm:
            name = comm.read().strip()
        log.write(f"realtime {pid} {tid} {priority} {rttime} {name}\n")
        try:
            os.sched_setscheduler(tid, os.SCHED_RR | os.SCHED_RESET_ON_FORK, os.sched_param(priority))
        except PermissionError:
            pass

    @dbus.service.method(INTERFACE, in_signature="tu", out_signature="")
    def MakeThreadRealtime(self, tid, priority):
        refuse("only requests that name their process are expected")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "MaxRealtimePriority": dbus.Int32(MAX_REALTIME_PRIORITY),
            "MinNiceLevel": dbus.Int32(MIN_NICE_LEVEL),
            "RTTimeUSecMax": dbus.Int64(RTTIME_USEC_MAX),
        }


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])
name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
kit = RealtimeKit(bus, "/org/freedesktop/RealtimeKit1")
log.write("ready\n")
GLib.MainLoop().run()
