'''org.kde.StatusNotifierWatcher mock template for Lumenvale's tray tests

A desktop panel's watcher on the session bus, with its host registered (unless the parameter
"host" is false): RegisterStatusNotifierItem records the item's service in RegisteredStatusNotifierItems
and announces it with StatusNotifierItemRegistered, as a panel does.
'''

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
        'IsStatusNotifierHostRegistered': dbus.Boolean(parameters.get('host', True)),
        'ProtocolVersion': dbus.Int32(0),
    })
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '',
         'items = list(self.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"))\n'
         'items.append(args[0])\n'
         'self.Set("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",'
         ' dbus.Array(items, signature="s"))\n'
         'self.EmitSignal("org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered", "s", [args[0]])'),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
