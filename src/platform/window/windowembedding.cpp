/*
 * Reparents a widget of this program under an X11 window of another process, through a QWindow
 * that wraps the foreign id, and takes it back to the desktop. embedInto checks the widget, the
 * platform and the id before it changes anything; place then positions the window in whatever
 * parent it has. release, which the destructor also runs, detaches the handle before the wrapper
 * is deleted. The wrapper pointer doubles as the embedded state, so it and parentId_ change
 * together.
 */
#include "platform/window/windowembedding.h"

#include "platform/window/windowlimits.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform::window {

namespace {

// Null before the application object exists and on a platform other than X11; callers read both as
// "not on X11".
xcb_connection_t* x11Connection() {
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

} // namespace

WindowId windowIdOf(QWidget* window) {
    return static_cast<WindowId>(window->winId());
}

bool windowExists(WindowId id) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || id == 0)
        return false;
    xcb_generic_error_t* error = nullptr;
    // Waits for the server's answer, so the result holds for that moment: the other process may
    // destroy the window right after.
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), &error);
    const bool exists = reply != nullptr && error == nullptr;
    // xcb allocates both with malloc; free accepts the one that is null.
    std::free(reply);
    std::free(error);
    return exists;
}

WindowEmbedding::WindowEmbedding(QWidget* window) : window_(window) {}

WindowEmbedding::~WindowEmbedding() {
    release();
}

bool WindowEmbedding::embedInto(WindowId parentId, QString* error) {
    if (!window_) {
        *error = QStringLiteral("the window is gone");
        return false;
    }
    if (x11Connection() == nullptr) {
        *error = QStringLiteral("windows of other processes can be reached on X11 only");
        return false;
    }
    if (!windowExists(parentId)) {
        *error = QStringLiteral("0x%1 names no window").arg(parentId, 0, 16);
        return false;
    }
    std::unique_ptr<QWindow> parent(QWindow::fromWinId(parentId));
    if (!parent) {
        *error = QStringLiteral("window 0x%1 cannot be reached").arg(parentId, 0, 16);
        return false;
    }
    // Creates the native window when there is none yet; windowHandle() would be null without it.
    window_->winId();
    window_->windowHandle()->setParent(parent.get());
    // The previous parent no longer holds our handle, so it may go.
    foreignParent_ = std::move(parent);
    parentId_ = parentId;
    return true;
}

void WindowEmbedding::place(int left, int top, int width, int height) {
    if (!window_)
        return;
    // The rectangle comes from another process: a window sized far beyond the screens would take seconds to lay out.
    window_->setGeometry(reachableGeometry(left, top, width, height));
    window_->show();
    window_->raise();
}

void WindowEmbedding::release() {
    if (!foreignParent_)
        return;
    if (window_ && window_->windowHandle())
        window_->windowHandle()->setParent(nullptr);
    foreignParent_.reset();
    parentId_ = 0;
}

} // namespace platform::window
