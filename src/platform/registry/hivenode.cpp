/*
 * Looks up, walks and edits an in-memory tree of keys by name. Every lookup is a linear scan
 * through one shared template, and the path walks repeat it level by level, so sibling order is
 * kept and an empty list of names yields the starting node itself.
 */
#include "platform/registry/hivenode.h"

namespace platform::registry {

namespace {

// Item takes its constness from List, so one body serves both the const and the mutable lookups.
template <typename List, typename Item = std::remove_reference_t<decltype(*std::declval<List&>().begin())>>
Item* findNamed(List& list, const QString& name) {
    for (auto& item : list) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    }
    return nullptr;
}

} // namespace

HiveNode* HiveNode::child(const QString& childName) {
    return findNamed(children, childName);
}
const HiveNode* HiveNode::child(const QString& childName) const {
    return findNamed(children, childName);
}
HiveValue* HiveNode::value(const QString& valueName) {
    return findNamed(values, valueName);
}
const HiveValue* HiveNode::value(const QString& valueName) const {
    return findNamed(values, valueName);
}

const HiveNode* HiveNode::find(const QStringList& names) const {
    const HiveNode* node = this;
    for (const QString& name : names) {
        node = node->child(name);
        if (!node)
            return nullptr;
    }
    return node;
}

HiveNode* HiveNode::find(const QStringList& names) {
    // The cast is sound because the walk starts at this, which is not const here.
    return const_cast<HiveNode*>(std::as_const(*this).find(names));
}

HiveNode& HiveNode::make(const QStringList& names) {
    HiveNode* node = this;
    for (const QString& name : names) {
        HiveNode* next = node->child(name);
        if (!next) {
            // push_back may move all siblings to new storage, so earlier pointers into children
            // are void; next is therefore taken afterwards.
            node->children.push_back({name, {}, {}});
            next = &node->children.back();
        }
        node = next;
    }
    return *node;
}

void HiveNode::set(const QString& valueName, HiveValueData data) {
    if (HiveValue* existing = value(valueName))
        existing->data = std::move(data);
    else
        values.append({valueName, std::move(data)});
}

} // namespace platform::registry
