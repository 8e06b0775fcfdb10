#pragma once

#include "platform/registry/hivenode.h"

#include <QString>

#include <optional>

namespace platform::registry {

// The hive files this process has read, each as it was parsed, so that a file read again unchanged is not
// parsed again: a start of a program with a long host list reads its hive some thirty times.
//
// A file version is known by its device, inode, size and change and modification times. Every writer replaces
// the file whole, so a new version is a new inode; the version kept here stays open, so that its inode cannot
// be freed and come back as the next version of the file with the same size within the same clock tick. A file
// changed in place changes its times.
//
// Any thread may call.
class HiveReadCache {
public:
    // The hive in the file at path as it is now, or nothing, with the reason, when it cannot be read or is
    // damaged (damaged then true).
    static std::optional<HiveNode> read(const QString& path, QString* reason, bool* damaged);
    // Keeps root as the hive in the file at path, which this process has just written under the hive's lock,
    // so that its next read parses nothing.
    static void keepWritten(const QString& path, const HiveNode& root);
};

} // namespace platform::registry
