#include "platform/registry/hivedocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform::registry {

namespace {

// The document is written straight as text rather than built as a JSON object first: a long host list's hive
// took most of a second to write that way, and a program rewrites it at every change. The fields are written in
// the order Qt's JSON writer puts them (sorted by name), so the file is byte for byte what earlier versions wrote.
class DocumentWriter {
public:
    explicit DocumentWriter(QByteArray& out) : out_(out) {}

    void key(const HiveNode& node) {
        out_.append("{\"keys\":[");
        for (std::size_t index = 0; index < node.children.size(); ++index) {
            if (index > 0)
                out_.append(',');
            key(node.children[index]);
        }
        out_.append("],\"name\":");
        text(node.name);
        out_.append(",\"values\":[");
        for (qsizetype index = 0; index < node.values.size(); ++index) {
            if (index > 0)
                out_.append(',');
            value(node.values[index]);
        }
        out_.append("]}");
    }

private:
    void value(const HiveValue& value) {
        if (const auto* string = std::get_if<QString>(&value.data)) {
            out_.append("{\"name\":");
            text(value.name);
            out_.append(",\"string\":");
            text(*string);
        } else if (const auto* dword = std::get_if<quint32>(&value.data)) {
            out_.append("{\"dword\":");
            out_.append(QByteArray::number(*dword));
            out_.append(",\"name\":");
            text(value.name);
        } else {
            out_.append("{\"binary\":\"");
            out_.append(std::get<QByteArray>(value.data).toBase64());
            out_.append("\",\"name\":");
            text(value.name);
        }
        out_.append('}');
    }

    // A JSON string: quotes, backslashes and control characters escaped, everything else as UTF-8.
    void text(const QString& string) {
        static constexpr char hex[] = "0123456789abcdef";
        out_.append('"');
        const QChar* const end = string.constEnd();
        for (const QChar* at = string.constBegin(); at != end;) {
            const char16_t unit = at->unicode();
            if (unit >= 0x80) {
                const QChar* runEnd = at;
                while (runEnd != end && runEnd->unicode() >= 0x80)
                    ++runEnd;
                out_.append(QStringView(at, runEnd).toUtf8());
                at = runEnd;
                continue;
            }
            ++at;
            const char c = char(unit);
            switch (c) {
            case '"':
                out_.append("\\\"");
                break;
            case '\\':
                out_.append("\\\\");
                break;
            case '\b':
                out_.append("\\b");
                break;
            case '\f':
                out_.append("\\f");
                break;
            case '\n':
                out_.append("\\n");
                break;
            case '\r':
                out_.append("\\r");
                break;
            case '\t':
                out_.append("\\t");
                break;
            default:
                if (unit < 0x20) {
                    const char escaped[] = {'\\', 'u', '0', '0', hex[unit >> 4], hex[unit & 0xF]};
                    out_.append(escaped, sizeof escaped);
                } else {
                    out_.append(c);
                }
            }
        }
        out_.append('"');
    }

    QByteArray& out_;
};

// A name, or nothing when the entry has one of another type. A missing name is the empty one (the root's).
std::optional<QString> nameOf(const QJsonObject& entry) {
    const QJsonValue name = entry.value(QStringLiteral("name"));
    if (name.isUndefined())
        return QString();
    if (!name.isString())
        return std::nullopt;
    return name.toString();
}

// The list under field, empty when there is none; nothing when the field holds anything but a list of objects.
std::optional<QJsonArray> objectsOf(const QJsonObject& object, const QString& field) {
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

std::optional<HiveValueData> valueFromJson(const QJsonObject& entry) {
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

std::optional<HiveNode> fromJson(const QJsonObject& object) {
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

} // namespace

QByteArray hiveDocument(const HiveNode& root) {
    // Compact: indenting a long host list made the file six times as large and as slow to read.
    QByteArray document;
    DocumentWriter(document).key(root);
    return document;
}

std::optional<HiveNode> parseHiveDocument(const QByteArray& bytes, QString* why) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = error.errorString();
        return std::nullopt;
    }
    auto root = document.isObject() ? fromJson(document.object()) : std::nullopt;
    if (!root)
        *why = QStringLiteral("a key or value of the wrong type");
    return root;
}

} // namespace platform::registry
