#pragma once

#include "desktop/ui/panel.h"

#include <utility>

namespace mosaiq {

// What the bars share as panels.
namespace barpanel {

template <class Bar>
using MouseHandler = void (Bar::*)(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
template <class Bar> using MouseMoveHandler = void (Bar::*)(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y);

// A bar's panel: white, without bevels or border, its own mouse events going to the bar's handlers (which may be
// virtual).
template <class Bar> void SetUp(Bar& bar, MouseHandler<Bar> down, MouseMoveHandler<Bar> move, MouseHandler<Bar> up) {
    bar.SetColor(Qt::white);
    bar.SetBevelInner(bvNone);
    bar.SetBevelOuter(bvNone);
    bar.SetBorderWidth(0);
    bar.SetBorderStyle(bsNone);
    bar.OnMouseDown = [&bar, down](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        (bar.*down)(sender, button, shift, x, y);
    };
    bar.OnMouseMove = [&bar, move](QObject* sender, Qt::KeyboardModifiers shift, int x, int y) {
        (bar.*move)(sender, shift, x, y);
    };
    bar.OnMouseUp = [&bar, up](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        (bar.*up)(sender, button, shift, x, y);
    };
}

// Sets a property's field and repaints the bar when the value changed.
template <class T> void Assign(QWidget& bar, T& field, T value) {
    if (value != std::exchange(field, value))
        bar.update();
}

} // namespace barpanel

} // namespace mosaiq
