#pragma once

// The reader and writer the stored hives were written for: Qt's JSON document, then a strict check of its tree.
// Every hive an operator has on disk was written and read by these, so the hive reader and writer of the registry
// are held to them: fuzz_hivedocument compares the two on every input.

#include "platform/registry/hivenode.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace qtjsonhivereference {

using platform::registry::HiveNode;
using platform::registry::HiveValue;
using platform::registry::HiveValueData;

inline QJsonObject toJson(const HiveNode& node) {
    QJsonArray values;
    for (const HiveValue& value : node.values) {
        QJsonObject entry{{QStringLiteral("name"), value.name}};
        if (const auto* text = std::get_if<QString>(&value.data)) {
            entry.insert(QStringLiteral("string"), *text);
        } else if (const auto* dword = std::get_if<quint32>(&value.data)) {
            entry.insert(QStringLiteral("dword"), static_cast<qint64>(*dword));
        } else {
            const auto& bytes = std::get<QByteArray>(value.data);
            entry.insert(QStringLiteral("binary"), QString::fromLatin1(bytes.toBase64()));
        }
        values.append(entry);
    }
    QJsonArray children;
    for (const HiveNode& child : node.children)
        children.append(toJson(child));
    return {
        {QStringLiteral("name"), node.name}, {QStringLiteral("values"), values}, {QStringLiteral("keys"), children}};
}

// A name, or nothing when the entry has one of another type. A missing name is the empty one (the root's).
inline std::optional<QString> nameOf(const QJsonObject& entry) {
    const QJsonValue name = entry.value(QStringLiteral("name"));
    if (name.isUndefined())
        return QString();
    if (!name.isString())
        return std::nullopt;
    return name.toString();
}

// The list under field, empty when there is none; nothing when the field holds anything but a list of objects.
inline std::optional<QJsonArray> objectsOf(const QJsonObject& object, const QString& field) {
    const QJsonValue list = object.value(field);
    if (list.isUndefined())
        return QJsonArray();
    if (!list.isArray())
        return std::nullopt;
    const QJsonArray items = list.toArray();
    for (const QJsonValue& item : items) {
        if (!item.isObject())
            return std::nullopt;
    }
    return items;
}

inline std::optional<HiveValueData> valueFromJson(const QJsonObject& entry) {
    if (const QJsonValue text = entry.value(QStringLiteral("string")); text.isString())
        return text.toString();
    if (const QJsonValue dword = entry.value(QStringLiteral("dword")); dword.isDouble()) {
        const qint64 number = dword.toInteger(-1);
        if (number < 0 || number > 0xFFFFFFFFLL)
            return std::nullopt;
        return static_cast<quint32>(number);
    }
    if (const QJsonValue binary = entry.value(QStringLiteral("binary")); binary.isString()) {
        auto decoded =
            QByteArray::fromBase64Encoding(binary.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    return std::nullopt;
}

inline std::optional<HiveNode> fromJson(const QJsonObject& object) {
    const std::optional<QString> name = nameOf(object);
    const std::optional<QJsonArray> values = objectsOf(object, QStringLiteral("values"));
    const std::optional<QJsonArray> keys = objectsOf(object, QStringLiteral("keys"));
    if (!name || !values || !keys)
        return std::nullopt;
    HiveNode node{*name, {}, {}};
    for (const QJsonValue& item : *values) {
        const QJsonObject entry = item.toObject();
        const std::optional<QString> valueName = nameOf(entry);
        auto data = valueFromJson(entry);
        if (!valueName || !data)
            return std::nullopt;
        node.values.append({*valueName, std::move(*data)});
    }
    for (const QJsonValue& item : *keys) {
        auto child = fromJson(item.toObject());
        if (!child)
            return std::nullopt;
        node.children.push_back(std::move(*child));
    }
    return node;
}

inline QByteArray hiveDocument(const HiveNode& root) {
    return QJsonDocument(toJson(root)).toJson(QJsonDocument::Compact);
}

// The hive the document holds; nothing when it is no JSON or its tree has other types than the writer writes.
inline std::optional<HiveNode> parseHiveDocument(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace qtjsonhivereference
