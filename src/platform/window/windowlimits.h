#pragma once

#include <QRect>
#include <QString>

namespace platform::window {

// Values from other processes are held to what a window can show before they
// reach it: a rectangle far beyond the screens or a caption of megabytes would
// keep the window's thread busy for seconds.

// Captions longer than this are cut; the longest text a branding file may carry is shorter.
inline constexpr int MaxCaptionLength = 2047;

// The rectangle held to the reach of the screens: its width and height to
// 0 .. the size of the whole desktop, its left and top to within one desktop
// size of the desktop's origin. Computed without overflow for any ints.
QRect reachableGeometry(int left, int top, int width, int height);

// The caption cut to MaxCaptionLength characters.
QString shownCaption(const QString& caption);

} // namespace platform::window
