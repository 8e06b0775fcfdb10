#pragma once

#include <QStringList>

// The window's 26 replaceable interface texts, indexes 0 to 25, as built in.
// A client that embeds the window replaces them with its own texts of the
// same meanings (UpdateResString), so each index keeps its meaning:
//   0 network page, 1 video page, 2 connect page, 3 control page,
//   4 recording page, 5 playback page, 6 connect button, 7 disconnect button,
//   8 listen (not shown), 9 splitter box, 10 and 11 the drive list's columns,
//   12 start recording, 13 stop recording, 14 update, 15 automatic scan,
//   16 to 19 the resolution server's errors and the off-line host,
//   20 motion recording, 21 sensitivity, 22 low, 23 high, 24 on, 25 off.
inline constexpr int UiStringCount = 26;

QStringList BuiltInUiStrings();
