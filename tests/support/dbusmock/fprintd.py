'''fprintd mock template for Lumenvale's tests

One fingerprint device at /net/reactivated/Fprint/Device/0 (unless "device" is false) on the manager
/net/reactivated/Fprint/Manager. Parameters (-p JSON):

  device          bool, default true: whether the manager has a device at all
  enrolled        list of finger names, default ["right-index-finger"]; empty: NoEnrolledPrints
  claim_error     D-Bus error name that Claim raises, default none
  claim_delay     seconds Claim takes before it answers, default 0
  verify_rounds   list of rounds; each VerifyStart takes the next round and emits its
                  [result, done] pairs as VerifyStatus, 50 ms apart. A VerifyStart without a
                  round left emits nothing (the finger never comes). Default: [[["verify-match", true]]]

The device checks the order of calls as fprintd does (Claim before VerifyStart, VerifyStop before the
next VerifyStart, Release only while claimed). Calls are recorded: read them with the mock interface's
GetCalls on the device object.
'''

import time

import dbus
from gi.repository import GLib

from dbusmock import mockobject

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE_PATH = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'
ERROR = 'net.reactivated.Fprint.Error.'


def fail(name, message):
    raise dbus.exceptions.DBusException(message, name=ERROR + name)


def get_devices(manager):
    return [dbus.ObjectPath(DEVICE_PATH)] if manager.has_device else dbus.Array([], signature='o')


def get_default_device(manager):
    if not manager.has_device:
        fail('NoSuchDevice', 'No devices available')
    return dbus.ObjectPath(DEVICE_PATH)


def list_enrolled_fingers(device, _username):
    if not device.enrolled:
        fail('NoEnrolledPrints', 'No fingerprints enrolled')
    return dbus.Array(device.enrolled, signature='s')


def claim(device, _username):
    if device.claim_delay:
        time.sleep(device.claim_delay)
    if device.claim_error:
        raise dbus.exceptions.DBusException('Claim refused', name=device.claim_error)
    if device.claimed:
        fail('AlreadyInUse', 'Device was already claimed')
    device.claimed = True


def release(device):
    if not device.claimed:
        fail('ClaimDevice', 'Device was not claimed before use')
    if device.verifying:
        fail('AlreadyInUse', 'Verification still in progress')
    device.claimed = False


def verify_start(device, finger):
    if not device.claimed:
        fail('ClaimDevice', 'Device was not claimed before use')
    if device.verifying:
        fail('AlreadyInUse', 'Verification already in progress')
    if finger != 'any':
        fail('InvalidFingername', 'Unexpected finger ' + finger)
    device.verifying = True
    device.generation += 1
    if device.rounds:
        emit_round(device, device.rounds.pop(0), device.generation)


def verify_stop(device):
    if not device.verifying:
        fail('NoActionInProgress', 'No verification in progress')
    device.verifying = False
    device.generation += 1


def emit_round(device, statuses, generation):
    def emit(index):
        # A stopped verification says nothing more.
        if device.generation != generation or index >= len(statuses):
            return False
        result, done = statuses[index]
        device.EmitSignal(DEVICE_IFACE, 'VerifyStatus', 'sb', [result, bool(done)])
        GLib.timeout_add(50, emit, index + 1)
        return False

    GLib.timeout_add(50, emit, 0)


def load(mock, parameters):
    mock.has_device = bool(parameters.get('device', True))
    mock.AddMethod(MAIN_IFACE, 'GetDevices', '', 'ao', get_devices)
    mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o', get_default_device)
    if not mock.has_device:
        return

    mock.AddObject(DEVICE_PATH, DEVICE_IFACE,
                   {'name': 'Lumenvale test reader', 'scan-type': 'press', 'num-enroll-stages': dbus.Int32(5)},
                   [])
    device = mockobject.objects[DEVICE_PATH]
    device.enrolled = [str(f) for f in parameters.get('enrolled', ['right-index-finger'])]
    device.claim_error = str(parameters.get('claim_error', ''))
    device.claim_delay = float(parameters.get('claim_delay', 0))
    device.rounds = [[(str(r), bool(d)) for r, d in round_] for round_ in
                     parameters.get('verify_rounds', [[['verify-match', True]]])]
    device.claimed = False
    device.verifying = False
    device.generation = 0
    device.AddMethod(DEVICE_IFACE, 'ListEnrolledFingers', 's', 'as', list_enrolled_fingers)
    device.AddMethod(DEVICE_IFACE, 'Claim', 's', '', claim)
    device.AddMethod(DEVICE_IFACE, 'Release', '', '', release)
    device.AddMethod(DEVICE_IFACE, 'VerifyStart', 's', '', verify_start)
    device.AddMethod(DEVICE_IFACE, 'VerifyStop', '', '', verify_stop)
