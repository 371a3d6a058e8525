'''A desktop screen saver service (org.freedesktop.ScreenSaver) for the screen saver watcher's tests.

SetActive changes the state and announces it; SetActiveQuietly changes it without a signal.
'''

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.screen_saver_active = bool(parameters.get('Active', False))
    mock.AddMethods(MAIN_IFACE, [
        ('GetActive', '', 'b', 'ret = self.screen_saver_active'),
        ('SetActive', 'b', 'b',
         'self.screen_saver_active = bool(args[0]); '
         'self.EmitSignal("org.freedesktop.ScreenSaver", "ActiveChanged", "b", [args[0]]); '
         'ret = True'),
        ('SetActiveQuietly', 'b', '', 'self.screen_saver_active = bool(args[0])'),
    ])
