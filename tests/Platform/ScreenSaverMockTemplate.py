'''org.freedesktop.ScreenSaver mock template for Lumenvale's power tests

The desktop screen saver on the session bus: Inhibit hands out cookies 1, 2, 3, … and UnInhibit takes
them back; GetActive answers the state. On the mock interface, ActiveInhibits lists the cookies still held
and SetActive(b) sets the state and announces it with ActiveChanged, as the owner of the name.
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):  # pylint: disable=unused-argument
    mockobject.screensaver_cookies = []
    mockobject.screensaver_next = 1
    mockobject.screensaver_active = False


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='u')
def Inhibit(_, application, reason):  # pylint: disable=unused-argument
    cookie = mockobject.screensaver_next
    mockobject.screensaver_next += 1
    mockobject.screensaver_cookies.append(cookie)
    return dbus.UInt32(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def UnInhibit(_, cookie):
    if cookie in mockobject.screensaver_cookies:
        mockobject.screensaver_cookies.remove(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='b')
def GetActive(_):
    return dbus.Boolean(mockobject.screensaver_active)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='au')
def ActiveInhibits(_):
    return dbus.Array(mockobject.screensaver_cookies, signature='u')


@dbus.service.method(MOCK_IFACE, in_signature='b', out_signature='')
def SetActive(self, active):
    mockobject.screensaver_active = bool(active)
    self.EmitSignal(MAIN_IFACE, 'ActiveChanged', 'b', [dbus.Boolean(active)])
