#!/usr/bin/python3
'''A small Secret Service (org.freedesktop.secrets) for tests, on the session bus named by
DBUS_SESSION_BUS_ADDRESS: one unlocked collection, "plain" sessions only, items in memory.

It serves what libsecret's password calls use (OpenSession, ReadAlias, SearchItems,
GetSecrets, Unlock, CreateItem, Item.Delete and the properties) and, for the test itself,
"app.halvet.Test.SecretServiceStub": Items() lists "<account>=<secret>" of every item, and
PendingStores() counts the stores not answered yet.

--late-stores N --delay-ms D: the first N CreateItem calls are answered, and their item
stored, only D milliseconds later, as a keyring does that waits on an unlock prompt; every
other call is answered at once meanwhile.
'''
import argparse
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE_IFACE = 'org.freedesktop.Secret.Service'
COLLECTION_IFACE = 'org.freedesktop.Secret.Collection'
ITEM_IFACE = 'org.freedesktop.Secret.Item'
PROPERTIES_IFACE = 'org.freedesktop.DBus.Properties'
TEST_IFACE = 'app.halvet.Test.SecretServiceStub'
ROOT = '/org/freedesktop/secrets'
COLLECTION = ROOT + '/collection/login'


class PropertiesObject(dbus.service.Object):
    '''An object whose interface INTERFACE has the read-only properties of properties().'''
    INTERFACE = ''

    def properties(self):
        return {}

    @dbus.service.method(PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return self.properties() if interface == self.INTERFACE else {}


class Item(PropertiesObject):
    INTERFACE = ITEM_IFACE

    def __init__(self, stub, path, label, attributes, secret, content_type):
        super().__init__(stub.bus_connection, path)
        self.stub = stub
        self.path = path
        self.label = label
        self.attributes = attributes
        self.secret = secret
        self.content_type = content_type

    def properties(self):
        return {
            'Locked': dbus.Boolean(False),
            'Label': dbus.String(self.label),
            'Attributes': dbus.Dictionary(self.attributes, signature='ss'),
            'Created': dbus.UInt64(0),
            'Modified': dbus.UInt64(0),
        }

    @dbus.service.method(ITEM_IFACE, in_signature='', out_signature='o')
    def Delete(self):
        self.stub.remove(self)
        return dbus.ObjectPath('/')

    @dbus.service.method(ITEM_IFACE, in_signature='o', out_signature='(oayays)')
    def GetSecret(self, session):
        return self.stub.secret_struct(self, session)


class Collection(PropertiesObject):
    INTERFACE = COLLECTION_IFACE
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, stub):
        super().__init__(stub.bus_connection, COLLECTION)
        # libsecret stores through the alias's path.
        self.add_to_connection(stub.bus_connection, ROOT + '/aliases/default')
        self.stub = stub

    def properties(self):
        return {
            'Items': dbus.Array([dbus.ObjectPath(item.path) for item in self.stub.items], signature='o'),
            'Label': dbus.String('Login'),
            'Locked': dbus.Boolean(False),
            'Created': dbus.UInt64(0),
            'Modified': dbus.UInt64(0),
        }

    @dbus.service.method(COLLECTION_IFACE, in_signature='a{sv}(oayays)b', out_signature='oo',
                         async_callbacks=('reply', 'error'))
    def CreateItem(self, properties, secret, replace, reply, error):  # pylint: disable=unused-argument
        label = str(properties.get('org.freedesktop.Secret.Item.Label', ''))
        attributes = {str(k): str(v) for k, v in
                      properties.get('org.freedesktop.Secret.Item.Attributes', {}).items()}
        value = bytes(secret[2])
        content_type = str(secret[3])

        def store():
            item = self.stub.store(label, attributes, value, content_type)
            reply(dbus.ObjectPath(item.path), dbus.ObjectPath('/'))
            return False

        if self.stub.late_stores > 0:
            self.stub.late_stores -= 1
            self.stub.pending_stores += 1

            def late():
                self.stub.pending_stores -= 1
                return store()
            GLib.timeout_add(self.stub.delay_ms, late)
        else:
            store()


class Stub(PropertiesObject):
    INTERFACE = SERVICE_IFACE

    def __init__(self, connection, late_stores, delay_ms):
        super().__init__(connection, ROOT)
        self.bus_connection = connection
        self.late_stores = late_stores
        self.delay_ms = delay_ms
        self.pending_stores = 0
        self.items = []
        self.counter = 0
        self.sessions = 0
        self.collection = Collection(self)

    def store(self, label, attributes, value, content_type):
        for item in self.items:
            if item.attributes == attributes:  # replace
                item.label, item.secret, item.content_type = label, value, content_type
                return item
        self.counter += 1
        item = Item(self, '%s/i%d' % (COLLECTION, self.counter), label, attributes, value, content_type)
        self.items.append(item)
        return item

    def remove(self, item):
        self.items.remove(item)
        item.remove_from_connection()

    def secret_struct(self, item, session):
        return dbus.Struct((dbus.ObjectPath(session), dbus.ByteArray(b''), dbus.ByteArray(item.secret),
                            dbus.String(item.content_type)), signature='oayays')

    def matching(self, attributes):
        wanted = {str(k): str(v) for k, v in attributes.items()}
        return [item for item in self.items
                if all(item.attributes.get(k) == v for k, v in wanted.items())]

    def properties(self):
        return {'Collections': dbus.Array([dbus.ObjectPath(COLLECTION)], signature='o')}

    @dbus.service.method(SERVICE_IFACE, in_signature='sv', out_signature='vo')
    def OpenSession(self, algorithm, argument):  # pylint: disable=unused-argument
        if algorithm != 'plain':
            raise dbus.exceptions.DBusException('only plain sessions',
                                                name='org.freedesktop.DBus.Error.NotSupported')
        self.sessions += 1
        return dbus.String('', variant_level=1), dbus.ObjectPath('%s/session/s%d' % (ROOT, self.sessions))

    @dbus.service.method(SERVICE_IFACE, in_signature='s', out_signature='o')
    def ReadAlias(self, name):
        return dbus.ObjectPath(COLLECTION if name in ('default', 'login') else '/')

    @dbus.service.method(SERVICE_IFACE, in_signature='a{ss}', out_signature='aoao')
    def SearchItems(self, attributes):
        found = [dbus.ObjectPath(item.path) for item in self.matching(attributes)]
        return dbus.Array(found, signature='o'), dbus.Array([], signature='o')

    @dbus.service.method(SERVICE_IFACE, in_signature='ao', out_signature='aoo')
    def Unlock(self, objects):
        return dbus.Array(objects, signature='o'), dbus.ObjectPath('/')

    @dbus.service.method(SERVICE_IFACE, in_signature='aoo', out_signature='a{o(oayays)}')
    def GetSecrets(self, items, session):
        result = {}
        for item in self.items:
            if item.path in [str(path) for path in items]:
                result[dbus.ObjectPath(item.path)] = self.secret_struct(item, session)
        return dbus.Dictionary(result, signature='o(oayays)')

    @dbus.service.method(TEST_IFACE, in_signature='', out_signature='as')
    def Items(self):
        return dbus.Array(['%s=%s' % (item.attributes.get('account', ''), item.secret.decode('utf-8', 'replace'))
                           for item in self.items], signature='s')

    @dbus.service.method(TEST_IFACE, in_signature='', out_signature='i')
    def PendingStores(self):
        return self.pending_stores


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--late-stores', type=int, default=0)
    parser.add_argument('--delay-ms', type=int, default=0)
    options = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    stub = Stub(bus, options.late_stores, options.delay_ms)
    name = dbus.service.BusName('org.freedesktop.secrets', bus, do_not_queue=True)
    print('ready', flush=True)
    loop = GLib.MainLoop()
    loop.run()
    del name, stub


if __name__ == '__main__':
    sys.exit(main())
