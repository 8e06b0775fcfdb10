#pragma once

#include <QString>

namespace platform::shell {

// The folders the desktop shell gives a place of their own, after the XDG base and user directories.
// Any thread.
class SpecialFolders {
public:
    // The user's desktop folder (XDG_DESKTOP_DIR, else ~/Desktop).
    static QString desktop();
    // The user's trash ($XDG_DATA_HOME/Trash).
    static QString trash();
};

} // namespace platform::shell
