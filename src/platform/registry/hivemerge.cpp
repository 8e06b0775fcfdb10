#include "platform/registry/hivemerge.h"

namespace platform::registry {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The item of list named name, looked for at index first: lists merged are mostly in the same order, so that a
// list of many thousand subkeys is merged without searching it for each.
template <typename List> auto* findNear(List& list, const QString& name, qsizetype index) {
    using Item = std::remove_reference_t<decltype(*list.begin())>;
    if (index >= 0 && index < qsizetype(list.size()) && sameName(list[index].name, name))
        return &list[index];
    Item* found = nullptr;
    for (auto& item : list) {
        if (sameName(item.name, name)) {
            found = &item;
            break;
        }
    }
    return found;
}

void mergeValues(HiveNode& onto, const HiveNode& before, const HiveNode& after) {
    for (qsizetype index = 0; index < after.values.size(); ++index) {
        const HiveValue& value = after.values[index];
        const HiveValue* old = findNear(before.values, value.name, index);
        if (old && old->name == value.name && old->data == value.data)
            continue;
        if (HiveValue* current = findNear(onto.values, value.name, index))
            *current = value;
        else
            onto.values.append(value);
    }
    for (qsizetype index = 0; index < before.values.size(); ++index) {
        const QString& name = before.values[index].name;
        if (!findNear(after.values, name, index))
            onto.values.removeIf([&](const HiveValue& value) { return sameName(value.name, name); });
    }
}

} // namespace

void mergeChanges(HiveNode& onto, const HiveNode& before, const HiveNode& after) {
    mergeValues(onto, before, after);
    const HiveNode empty;
    for (qsizetype index = 0; index < qsizetype(after.children.size()); ++index) {
        const HiveNode& child = after.children[std::size_t(index)];
        const HiveNode* old = findNear(before.children, child.name, index);
        if (old && *old == child)
            continue;
        HiveNode* current = findNear(onto.children, child.name, index);
        if (!current) {
            // Gained here, or removed by another writer while this one changed it: as this writer left it.
            onto.children.push_back(child);
            continue;
        }
        current->name = child.name;
        mergeChanges(*current, old ? *old : empty, child);
    }
    for (qsizetype index = 0; index < qsizetype(before.children.size()); ++index) {
        const QString& name = before.children[std::size_t(index)].name;
        if (!findNear(after.children, name, index))
            std::erase_if(onto.children, [&](const HiveNode& child) { return sameName(child.name, name); });
    }
}

} // namespace platform::registry
