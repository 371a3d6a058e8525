'''org.freedesktop.ScreenSaver mock template for Lumenvale's power tests

The desktop screen saver on the session bus: Inhibit hands out cookies 1, 2, 3, … and UnInhibit takes
them back; the mock interface's ActiveInhibits lists the cookies still held. Emit ActiveChanged with the
mock interface's EmitSignal (it then comes from the owner of the name).
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):
    mockobject.screensaver_cookies = []
    mockobject.screensaver_next = 1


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


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='au')
def ActiveInhibits(_):
    return dbus.Array(mockobject.screensaver_cookies, signature='u')
