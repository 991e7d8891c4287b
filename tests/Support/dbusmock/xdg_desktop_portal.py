'''Mock of the desktop portal's inhibition (org.freedesktop.portal.Inhibit) for tests.

Inhibit() is logged on the main object (GetMethodCalls("Inhibit")), takes the inhibition at
once on a request object named as the real portal names it (".../request/<sender>/<token>")
and answers with its path. Close() on a request is logged on that request object
(GetMethodCalls("Close")).

Parameters: "reply_delay_ms" (default 0): how long Inhibit() waits before it answers, like a
portal that is busy; the inhibition is still taken at once.
'''
import dbus
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'


def load(mock, parameters):
    mock.reply_delay_ms = int(parameters.get('reply_delay_ms', 0))
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(3))


@dbus.service.method(MAIN_IFACE, in_signature='sua{sv}', out_signature='o', sender_keyword='sender',
                     async_callbacks=('reply', 'error'))
def Inhibit(self, window, flags, options, sender, reply, error):  # pylint: disable=unused-argument
    token = str(options.get('handle_token', 'request%d' % len(self.call_log)))
    path = '%s/request/%s/%s' % (MAIN_OBJ, sender[1:].replace('.', '_'), token)
    self.AddObject(path, REQUEST_IFACE, {}, [('Close', '', '', '')])
    if self.reply_delay_ms:
        GLib.timeout_add(self.reply_delay_ms, lambda: reply(dbus.ObjectPath(path)) or False)
    else:
        reply(dbus.ObjectPath(path))
