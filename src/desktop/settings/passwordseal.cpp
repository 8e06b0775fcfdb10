#include "desktop/settings/passwordseal.h"

#include "platform/file/regularfile.h"
#include "platform/file/replacefile.h"
#include "platform/registry/registrykey.h"

#include <QFileInfo>

#include <sodium.h>

#include <array>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t KeyBytes = crypto_secretbox_KEYBYTES;

} // namespace

struct TPasswordSeal::TKey {
    std::array<unsigned char, KeyBytes> Bytes{};
    ~TKey() { sodium_memzero(Bytes.data(), Bytes.size()); }
};

// Reads the key from an existing key file. A file that is not a regular file
// of this user holding exactly one key is not used; one that others may read
// is closed to them first, since the key guards every stored password.
TPasswordSeal::TKeyFileState TPasswordSeal::ReadKeyFile(const QString& path, TKey& key) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return TKeyFileState::Missing;
    // Opened without waiting: a FIFO or device under the key's name must not hold the caller, who holds the
    // hive's lock.
    QString reason;
    std::optional<platform::file::RegularFile> file =
        info.isSymLink() ? std::nullopt : platform::file::RegularFile::openForReading(path, &reason);
    struct stat status {};
    if (!file || ::fstat(file->descriptor(), &status) != 0 || status.st_uid != ::geteuid() ||
        status.st_size != off_t(KeyBytes)) {
        qWarning("the host password key %s is not usable%s%s", qPrintable(path), reason.isEmpty() ? "" : ": ",
                 qPrintable(reason));
        return TKeyFileState::Unusable;
    }
    if ((status.st_mode & 077) != 0) {
        qWarning("the host password key %s was open to others; it is now the owner's only", qPrintable(path));
        if (::fchmod(file->descriptor(), S_IRUSR | S_IWUSR) != 0)
            return TKeyFileState::Unusable;
    }
    const std::optional<QByteArray> bytes = file->readAll(qint64(KeyBytes), &reason);
    if (!bytes || bytes->size() != qsizetype(KeyBytes)) {
        qWarning("the host password key %s is not usable: %s", qPrintable(path), qPrintable(reason));
        return TKeyFileState::Unusable;
    }
    std::memcpy(key.Bytes.data(), bytes->constData(), KeyBytes);
    sodium_memzero(const_cast<char*>(bytes->constData()), std::size_t(bytes->size()));
    return TKeyFileState::Read;
}

namespace {

// Writes a new key whole to a file of the owner's only and gives it its name, unless another process made the
// key file first: then that key counts. On a full disk no key file is left, half written or empty.
bool CreateKeyFile(const QString& path) {
    QByteArray key(qsizetype(KeyBytes), '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    platform::file::ReplaceOptions options;
    options.mode = S_IRUSR | S_IWUSR;
    options.keepExisting = true;
    options.createFolder = true;
    const platform::file::ReplaceResult written = platform::file::replaceFile(path, key, options);
    sodium_memzero(key.data(), std::size_t(key.size()));
    if (!written.ok())
        qWarning("%s", qPrintable(written.reason));
    return written.ok();
}

} // namespace

TPasswordSeal::TPasswordSeal() : TPasswordSeal(UserKeyFilePath()) {}

TPasswordSeal::TPasswordSeal(QString keyFilePath) : FKeyFilePath(std::move(keyFilePath)) {}

TPasswordSeal::~TPasswordSeal() = default;

QString TPasswordSeal::UserKeyFilePath() {
    using platform::registry::Hive;
    using platform::registry::RegistryKey;
    return RegistryKey::hiveFolder(Hive::User) + QStringLiteral("/hostpasswords.key");
}

bool TPasswordSeal::IsSealed(const QString& stored) {
    return stored.startsWith(QLatin1StringView(SealedPrefix));
}

bool TPasswordSeal::LoadKey(bool create) {
    if (FKey)
        return true;
    // A key file found unusable stays so for this instance; a missing one is looked for again when a seal may
    // create it.
    if (FKeyState == TKeyFileState::Unusable || (FKeyState == TKeyFileState::Missing && !create))
        return false;
    if (sodium_init() < 0) {
        qWarning("the host password seal cannot start its cryptography");
        FKeyState = TKeyFileState::Unusable;
        return false;
    }
    auto key = std::make_unique<TKey>();
    FKeyState = ReadKeyFile(FKeyFilePath, *key);
    if (FKeyState == TKeyFileState::Missing && create) {
        if (!CreateKeyFile(FKeyFilePath)) {
            qWarning("the host password key %s cannot be created", qPrintable(FKeyFilePath));
            FKeyState = TKeyFileState::Unusable;
            return false;
        }
        FKeyState = ReadKeyFile(FKeyFilePath, *key);
    }
    if (FKeyState != TKeyFileState::Read)
        return false;
    FKey = std::move(key);
    return true;
}

std::optional<QString> TPasswordSeal::Seal(const QString& password) {
    if (!LoadKey(true))
        return std::nullopt;
    const QByteArray clear = password.toUtf8();
    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + clear.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.constData()), std::size_t(clear.size()), nonce,
                          FKey->Bytes.data());
    return QLatin1StringView(SealedPrefix) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> TPasswordSeal::Open(const QString& stored) {
    if (!IsSealed(stored))
        return stored;
    const auto decoded =
        QByteArray::fromBase64Encoding(QStringView(stored).mid(qsizetype(std::size(SealedPrefix) - 1)).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    constexpr auto overhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (!decoded || decoded.decoded.size() < overhead || !LoadKey(false))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    QByteArray clear(decoded.decoded.size() - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   std::size_t(decoded.decoded.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   FKey->Bytes.data()) != 0)
        return std::nullopt;
    QString password = QString::fromUtf8(clear);
    sodium_memzero(clear.data(), std::size_t(clear.size()));
    return password;
}
