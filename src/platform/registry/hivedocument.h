#pragma once

#include "platform/registry/hivenode.h"

#include <QByteArray>

#include <optional>

namespace platform::registry {

// The largest hive file a reader takes into memory, and so the largest a writer writes: about 110,000 host
// rows, and what the earlier version of the suite reads too.
constexpr qint64 maxHiveDocumentBytes = 64 * 1024 * 1024;

// A hive as its file holds it: a JSON document of keys, each with a name, its values and its subkeys. Written
// compact; a reader takes it indented too.
QByteArray hiveDocument(const HiveNode& root);
// The hive a document holds; nothing when it is not one a reader can take whole: no JSON, or anything of
// another type than the writer writes (a list that is no list, a name that is no text, a number out of range),
// anywhere in it.
std::optional<HiveNode> parseHiveDocument(const QByteArray& bytes, QString* why);

} // namespace platform::registry
