#include "window_manager.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// The window that window's _NET_SUPPORTING_WM_CHECK names; 0 when it names none.
xcb_window_t SupportingWindow(xcb_connection_t* connection, xcb_atom_t check, xcb_window_t window)
{
    const ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

bool WindowManagerRuns(const QWidget& window)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection =
        x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const ReplyPointer<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // no client ever named it
    const ReplyPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window.winId())), nullptr),
        &std::free);
    if (!tree)
        return true; // nothing known: leave the window to Qt
    // A window manager that ended may leave the root's property behind,
    // naming a window that is gone.
    const xcb_window_t supporting = SupportingWindow(connection, atom->atom, tree->root);
    return supporting != 0 && SupportingWindow(connection, atom->atom, supporting) == supporting;
}
