/*
 * Runs an Xvfb server as a child process and talks to it over an xcb connection of its own. The
 * constructor starts the server, reads the display number it chose, connects and selects events on
 * the root window; if a step fails, m_connection stays null and m_error says why. The other
 * methods use the connection unchecked, so isRunning() has to be true before they are called.
 * Windows are queried afresh each time, while client messages pass through readEvents into two
 * lists that the take methods empty.
 */
#include "XvfbDisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <utility>

#include <cstdlib>
#include <cstring>

namespace halvet::test {

XvfbDisplay::XvfbDisplay()
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed");
        return;
    }
    // The server writes the display number it took to its standard output.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // "-displayfd 1" lets the server pick a free display and write its number to standard output,
    // so test programs running at once do not compete for one. The screen is as large as the
    // window that createWindow makes.
    m_server.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("Xvfb did not start");
        return;
    }
    // Ends when a whole line has arrived, when 20 seconds are over or when the server has exited.
    // Output can arrive in pieces, so readable data alone is not enough: "99" counts once its
    // newline is there, and gives the name ":99".
    const QDeadlineTimer deadline(20000);
    while (!m_server.canReadLine() && !deadline.hasExpired() && m_server.state() == QProcess::Running)
        m_server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    const QByteArray number = m_server.readLine().trimmed();
    if (number.isEmpty()) {
        m_error = QStringLiteral("Xvfb named no display");
        return;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number);
    xcb_connection_t *connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
    // xcb_connect does not return null on failure but a connection in an error state, which still
    // has to be released with xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        m_error = QStringLiteral("Cannot connect to %1").arg(m_name);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // Startup notification goes to the root window with the property-change mask.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests. Without the flush the server might learn of the event mask only after
    // a client has already sent its startup message.
    xcb_flush(m_connection);
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    // Asks the server to end and kills it if it has not done so within 5 seconds, then waits again
    // so that QProcess is not destroyed with a running child. This also covers a server that
    // started but could not be connected to.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

xcb_atom_t XvfbDisplay::atom(const char *name)
{
    // The 0 (only_if_exists) creates the atom if no client has used the name yet, so the value can
    // be compared with messages that arrive later.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

QList<xcb_window_t> XvfbDisplay::stackingOrder()
{
    QList<xcb_window_t> windows;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    // XQueryTree lists children bottom to top, and that order is kept. The array lies inside the
    // reply, so the reply is freed after the loop. A window destroyed since the query has no
    // attributes and is left out.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            windows.append(children[i]);
        std::free(attributes);
    }
    std::free(tree);
    return windows;
}

QString XvfbDisplay::windowName(xcb_window_t window)
{
    // The length is given in units of four bytes, so 256 allows names of up to 1024 bytes. The
    // value has no terminating zero, hence the explicit length below; a window without the
    // property gives an empty name.
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    QString name;
    if (property)
        name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(property)),
                                 xcb_get_property_value_length(property));
    std::free(property);
    return name;
}

xcb_window_t XvfbDisplay::findWindow(const QString &name)
{
    const QList<xcb_window_t> windows = stackingOrder();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (windowName(*it) == name)
            return *it;
    }
    return 0;
}

xcb_window_t XvfbDisplay::createWindow()
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // A new window goes on top of its siblings, and at 1280 by 800 from the origin it covers the
    // whole screen. It belongs to this connection and disappears with it.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1280, 800, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    static const char name[] = "Another application";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof name - 1, name);
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    return window;
}

QList<QByteArray> XvfbDisplay::takeStartupMessages()
{
    // Takes in what has arrived without waiting for more, so a test that expects a message has to
    // ask repeatedly. Dock requests met on the way are kept for takeDockRequests.
    readEvents();
    return std::exchange(m_messages, {});
}

bool XvfbDisplay::provideSystemTray()
{
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    m_tray = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_tray, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(m_connection, m_tray, selection, XCB_CURRENT_TIME);
    // Setting a selection owner has no reply, so the owner is read back to learn whether it took
    // effect. The window is never mapped; it exists to own the selection and to be the target of
    // dock requests.
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
    const bool owned = owner && owner->owner == m_tray;
    std::free(owner);
    return owned;
}

QList<xcb_window_t> XvfbDisplay::takeDockRequests()
{
    readEvents();
    return std::exchange(m_dockRequests, {});
}

void XvfbDisplay::readEvents()
{
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom("_NET_STARTUP_INFO");
    const xcb_atom_t trayOpcode = atom("_NET_SYSTEM_TRAY_OPCODE");
    constexpr uint32_t requestDock = 0;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks an event sent by another client. A sent client message arrives as 161,
        // and 161 & 0x7f is 33, XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (message->format == 8 && (message->type == begin || message->type == more)) {
                if (message->type == begin)
                    m_pendingMessage.clear();
                // A startup message is cut into pieces of 20 bytes and ends at a zero byte. One of
                // 45 characters arrives as 20, 20 and 5 plus the zero; one of exactly 20 needs a
                // second piece that starts with the zero and adds nothing. An unfinished message
                // stays in m_pendingMessage for the next call.
                const QByteArray piece(reinterpret_cast<const char *>(message->data.data8), 20);
                const qsizetype end = piece.indexOf('\0');
                m_pendingMessage += piece.left(end < 0 ? piece.size() : end);
                if (end >= 0)
                    m_messages.append(std::exchange(m_pendingMessage, {}));
            } else if (message->format == 32 && message->type == trayOpcode && message->window == m_tray
                       && message->data.data32[1] == requestDock) {
                // Word 1 holds the opcode and word 2 the window to dock. Before provideSystemTray
                // m_tray is 0, so no request matches.
                m_dockRequests.append(message->data.data32[2]);
            }
        }
        std::free(event);
    }
}

} // namespace halvet::test
