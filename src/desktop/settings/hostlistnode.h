#pragma once

#include "desktop/settings/hostlist.h"
#include "platform/registry/hivenode.h"

#include <QList>

#include <optional>

class TPasswordSeal;

// The host list's rows in its "HostList" key held in memory, as a tree of the
// hive: what ReadHostList and WriteHostList do inside their one change of the
// hive, apart from the hive itself. Any thread; the seal is the caller's.

// Reads the rows of list exactly as ReadHostList does, storing into list what
// such a read stores; true when list was changed. count, when given,
// receives the Count read by.
bool ReadHostListNode(platform::registry::HiveNode& list, TMissingHostRows missingRows, TPasswordSeal& seal,
                      QList<THostEntry>& entries, quint32* count = nullptr);

// The key that stores entries in place of the list key stored, as
// WriteHostList does; nothing when a password cannot be sealed. A row keeps
// the sealed password stored for its ID while that opens to its password.
std::optional<platform::registry::HiveNode> HostListNode(const QList<THostEntry>& entries, TPasswordSeal& seal,
                                                         const platform::registry::HiveNode& stored);
