'''A Secret Service that never answers its method calls, for time-out tests.

It owns its own bus name (point SECRET_SERVICE_BUS_NAME at it); only the properties answer.
'''

import time

import dbus

BUS_NAME = 'com.lumenvale.test.SilentSecrets'
MAIN_OBJ = '/org/freedesktop/secrets'
MAIN_IFACE = 'org.freedesktop.Secret.Service'
SYSTEM_BUS = False


def hang(_self, *_args):
    time.sleep(60)


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {'Collections': dbus.Array([], signature='o')})
    for name, in_sig, out_sig in [('OpenSession', 'sv', 'vo'),
                                  ('SearchItems', 'a{ss}', 'aoao'),
                                  ('ReadAlias', 's', 'o'),
                                  ('Unlock', 'ao', 'aoo')]:
        mock.AddMethod(MAIN_IFACE, name, in_sig, out_sig, hang)
