#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QWindow;

namespace platform::window {

// A window as it crosses processes: its X11 id, 32 bits.
using WindowId = quint32;

// The id other processes use to name this top-level widget (creates its
// native window when it has none yet).
WindowId windowIdOf(QWidget* window);

// True when the program runs on X11 and id names a live window.
bool windowExists(WindowId id);

// Places a program's top-level window inside a window of another process and
// gives it back to the desktop, as an embedded picture or call window is.
// The widget should be frameless; it stays a top-level widget for Qt, and
// its geometry is in the foreign parent's coordinates while embedded.
//
// Main (GUI) thread only; every member returns at once (the X server applies
// the changes once the requests are flushed).
class WindowEmbedding {
public:
    // window: the program's top-level widget; not owned, may be destroyed first.
    explicit WindowEmbedding(QWidget* window);
    // Gives the window back to the desktop when it is still embedded.
    ~WindowEmbedding();

    WindowEmbedding(const WindowEmbedding&) = delete;
    WindowEmbedding& operator=(const WindowEmbedding&) = delete;

    // Makes the window a child of parentId. Refused (false, *error set, the
    // window left where it is) when the program does not run on X11 or the id
    // names no window. Embedding again moves it to the new parent.
    bool embedInto(WindowId parentId, QString* error);

    // Moves and sizes the window to the rectangle (in the parent's coordinates
    // while embedded), held to the reach of the screens (reachableGeometry),
    // raises it above its siblings and shows it.
    void place(int left, int top, int width, int height);

    // Makes the window a top-level window of the desktop again; nothing
    // happens when it is not embedded.
    void release();

    bool isEmbedded() const { return foreignParent_ != nullptr; }
    WindowId parentId() const { return parentId_; }

private:
    QPointer<QWidget> window_;
    // The other process's window as Qt sees it; it owns our window's handle
    // as a child while embedded, so the handle is taken back before it goes.
    std::unique_ptr<QWindow> foreignParent_;
    WindowId parentId_ = 0;
};

} // namespace platform::window
