#include "platform/registry/hivefile.h"

#include "platform/file/regularfile.h"
#include "platform/file/replacefile.h"
#include "platform/registry/hivelock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace platform::registry {

namespace {

// Far more than any settings the suite keeps; a larger file is not read into memory.
constexpr qint64 maxHiveBytes = 64 * 1024 * 1024;

QJsonObject toJson(const HiveNode& node) {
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
    HiveNode node;
    node.name = object.value(QStringLiteral("name")).toString();
    for (const QJsonValue& item : object.value(QStringLiteral("values")).toArray()) {
        const QJsonObject entry = item.toObject();
        auto data = valueFromJson(entry);
        if (!data)
            return std::nullopt;
        node.values.append({entry.value(QStringLiteral("name")).toString(), std::move(*data)});
    }
    for (const QJsonValue& item : object.value(QStringLiteral("keys")).toArray()) {
        auto child = fromJson(item.toObject());
        if (!child)
            return std::nullopt;
        node.children.push_back(std::move(*child));
    }
    return node;
}

} // namespace

HiveFile::HiveFile(Hive hive)
    : folder_(RegistryKey::hiveFolder(hive)), filePath_(folder_ + QStringLiteral("/hive.json")) {}

std::optional<HiveNode> HiveFile::load() const {
    // A dangling link reads as no hive, as a missing file does.
    if (!QFileInfo::exists(filePath_))
        return HiveNode{};
    QString reason;
    std::optional<platform::file::RegularFile> file = platform::file::RegularFile::openForReading(filePath_, &reason);
    const std::optional<QByteArray> bytes = file ? file->readAll(maxHiveBytes, &reason) : std::nullopt;
    if (!bytes) {
        qWarning("registry: cannot read %s: %s", qPrintable(filePath_), qPrintable(reason));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    auto root = document.isObject() ? fromJson(document.object()) : std::nullopt;
    if (!root)
        qWarning("registry: %s is damaged (%s); it is left as it is", qPrintable(filePath_),
                 qPrintable(error.errorString()));
    return root;
}

bool HiveFile::modify(const std::function<bool(HiveNode&)>& change, QString* error) {
    auto fail = [&](const QString& reason) {
        qWarning("registry: %s; the hive stays as it was", qPrintable(reason));
        if (error)
            *error = reason;
        return false;
    };
    // A change that an empty hive refuses (deleting a missing key) must not leave a folder behind.
    if (!QDir(folder_).exists()) {
        HiveNode empty;
        if (!change(empty))
            return false;
    }
    if (!QDir().mkpath(folder_))
        return fail(QStringLiteral("cannot create %1").arg(folder_));
    const auto lock = HiveLock::acquire(filePath_ + QStringLiteral(".lock"), RegistryKey::lockTimeoutMs);
    if (!lock)
        return fail(QStringLiteral("%1 stays locked").arg(filePath_));
    auto root = load();
    if (!root)
        return fail(QStringLiteral("%1 cannot be read").arg(filePath_));
    if (!change(*root))
        return false;
    // Settings of one person, sealed passwords among them: the owner's only.
    const platform::file::ReplaceResult written =
        platform::file::replaceFile(filePath_, QJsonDocument(toJson(*root)).toJson(QJsonDocument::Indented));
    if (!written.ok())
        return fail(written.reason);
    return true;
}

} // namespace platform::registry
