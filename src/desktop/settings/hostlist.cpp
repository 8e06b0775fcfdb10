/*
 * Loads and stores the host list as one subtree of the user hive. Both directions run inside an
 * updateTree callback, so reading and changing the list form one step; the conversion between
 * nodes and entries is left to ReadHostListNode and HostListNode. Reading may itself change the
 * tree, since missing values are filled in.
 */
#include "desktop/settings/hostlist.h"

#include "platform/registry/registrykey.h"
#include "desktop/settings/hostlistnode.h"
#include "desktop/settings/nyreg.h"
#include "desktop/settings/passwordseal.h"

using platform::registry::Hive;
using platform::registry::HiveNode;
using platform::registry::RegistryKey;

namespace {

QString HostListPath() {
    return QString::fromLatin1(TnyRegBaseKey) + QStringLiteral("HostList");
}

} // namespace

QList<THostEntry> ReadHostList(TMissingHostRows missingRows, quint32* count) {
    TPasswordSeal seal;
    QList<THostEntry> entries;
    bool read = false;
    RegistryKey::updateTree(Hive::User, HostListPath(), [&](HiveNode& list) {
        // Set once the callback runs, so rows already read are kept even if storing them then
        // fails.
        read = true;
        return ReadHostListNode(list, missingRows, seal, entries, count);
    });
    // The hive could not be changed (its lock stayed taken): the rows as they stand, nothing stored.
    if (!read) {
        // A missing list becomes an empty node and reads as no rows; defaults filled in here reach
        // only this copy.
        HiveNode snapshot = RegistryKey::readTree(Hive::User, HostListPath()).value_or(HiveNode{});
        ReadHostListNode(snapshot, missingRows, seal, entries, count);
    }
    return entries;
}

bool WriteHostList(const QList<THostEntry>& entries, QString* error) {
    auto fail = [error](const QString& reason) {
        qWarning("the host list is not stored: %s", qPrintable(reason));
        if (error)
            *error = reason;
        return false;
    };
    TPasswordSeal seal;
    bool sealed = true;
    QString reason;
    const bool written = RegistryKey::updateTree(
        Hive::User, HostListPath(),
        [&](HiveNode& list) {
            std::optional<HiveNode> replacement = HostListNode(entries, seal, list);
            sealed = replacement.has_value();
            if (!replacement)
                return false;
            // Only the contents are moved: the replacement node has no name of its own, and list
            // must keep its name.
            list.values = std::move(replacement->values);
            list.children = std::move(replacement->children);
            return true;
        },
        &reason);
    // Tested before written, so that a sealing failure is reported with its own reason.
    if (!sealed)
        return fail(QStringLiteral("its passwords cannot be sealed"));
    if (!written)
        return fail(reason.isEmpty() ? QStringLiteral("the settings cannot be written") : reason);
    return true;
}
