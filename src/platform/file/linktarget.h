#pragma once

#include <QByteArray>

#include <optional>

namespace platform::file {

// The file a write through path reaches: path itself (made absolute) when it is no symbolic link, else the
// name at the end of its chain of links, which need not exist yet. Nothing when the chain loops or is longer
// than the system follows (errno ELOOP) or a link cannot be read.
std::optional<QByteArray> linkTarget(const QByteArray& absolutePath);

} // namespace platform::file
