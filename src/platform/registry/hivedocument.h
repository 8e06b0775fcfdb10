#pragma once

#include "platform/registry/hivenode.h"

#include <QByteArray>

#include <optional>

namespace platform::registry {

// A hive as its file holds it: a JSON document of keys, each with a name, its values and its subkeys.
QByteArray hiveDocument(const HiveNode& root);
// The hive a document holds; nothing when it is not one a reader can take whole: no JSON, or anything of
// another type than the writer writes (a list that is no list, a name that is no text, a number out of range),
// anywhere in it.
std::optional<HiveNode> parseHiveDocument(const QByteArray& bytes, QString* why);

} // namespace platform::registry
