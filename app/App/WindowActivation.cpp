/*
 * Brings a window forward with Qt's calls and, on X11 with a startup id, follows them with raw XCB
 * requests: the user time and a request for the focus when the id carries a time, then the message
 * that ends the launch feedback. That last message can also be sent without a window. Both X11
 * paths borrow Qt's connection and do nothing where there is none.
 */
#include "WindowActivation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace halvet {

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // Waits for the server's reply, which the caller must free. The 0 lets the server create an
    // atom it does not know yet; a failed request gives XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// Ends the launch feedback of the startup id.
void sendStartupRemove(xcb_connection_t *connection, xcb_window_t root, const QString &startupID)
{
    // The message goes to the root window in pieces of 20 bytes, the first typed
    // _NET_STARTUP_INFO_BEGIN, from a window of the sender's.
    QByteArray message = WindowActivation::startupRemoveMessage(startupID);
    // The closing zero is sent as part of the message and tells the receiver where it ends.
    message.append('\0');
    const xcb_window_t sender = xcb_generate_id(connection);
    // Never mapped: the window only lends its id, by which receivers put the pieces of one message
    // together.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    // A message of 45 bytes goes out as 20, 20 and 5; the zeroed event pads the last piece.
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        xcb_client_message_event_t piece{};
        piece.response_type = XCB_CLIENT_MESSAGE;
        piece.format = 8;
        piece.window = sender;
        piece.type = offset == 0 ? begin : more;
        std::memcpy(piece.data.data8, message.constData() + offset, size_t(std::min<qsizetype>(20, message.size() - offset)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&piece));
    }
    xcb_destroy_window(connection, sender);
    // XCB buffers requests, so without the flush the message could stay unsent.
    xcb_flush(connection);
}

} // namespace

quint32 WindowActivation::startupTime(const QString &startupID)
{
    // Anchored to the end of the id: "host_TIME12345" gives 12345. A number too large for 32 bits
    // makes toUInt return 0, the same as no time.
    static const QRegularExpression time(QStringLiteral("_TIME([0-9]+)$"));
    const QRegularExpressionMatch match = time.match(startupID);
    return match.hasMatch() ? match.captured(1).toUInt() : 0;
}

QByteArray WindowActivation::startupRemoveMessage(const QString &startupID)
{
    QByteArray id = startupID.toUtf8();
    // Backslashes go first; in the other order, those added before the quotes would be doubled
    // too.
    id.replace('\\', "\\\\").replace('"', "\\\"");
    return QByteArrayLiteral("remove: ID=\"") + id + '"';
}

void WindowActivation::front(QWindow &window, const QString &activationToken, const QString &startupID)
{
    const QString platform = QGuiApplication::platformName();
    // Qt's Wayland platform activates the window with the token it finds here.
    if (!activationToken.isEmpty() && platform.startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    // showNormal() would also undo a maximised state, so it is kept for the minimised window.
    if (window.visibility() == QWindow::Minimized)
        window.showNormal();
    else
        window.show();
    window.raise();
    window.requestActivate();
    if (!startupID.isEmpty() && platform == QLatin1String("xcb"))
        activateOnX11(window, startupID);
}

void WindowActivation::activateOnX11(QWindow &window, const QString &startupID)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // winId() creates the native window if there is none yet, so the requests below have a target.
    const auto target = xcb_window_t(window.winId());

    // The launch is the user's latest action for this window: ask for the focus with its time.
    if (const quint32 time = startupTime(startupID)) {
        // The property is set before the focus request, so a window manager handling that request
        // can already read the new time.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, target, atom(connection, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &time);
        xcb_client_message_event_t activate{};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.format = 32;
        activate.window = target;
        activate.type = atom(connection, "_NET_ACTIVE_WINDOW");
        activate.data.data32[0] = 1; // from an application
        activate.data.data32[1] = time;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&activate));
    }

    // Sent even when the id holds no time, so the launch feedback ends either way.
    sendStartupRemove(connection, root, startupID);
}

void WindowActivation::endLaunchFeedback(const QString &startupID)
{
    // The interface is null on platforms other than X11, which makes this call do nothing there.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || startupID.isEmpty())
        return;
    sendStartupRemove(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, startupID);
}

} // namespace halvet
