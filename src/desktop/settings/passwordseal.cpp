#include "desktop/settings/passwordseal.h"

#include "platform/registry/registrykey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t KeyBytes = crypto_secretbox_KEYBYTES;

// Closes a file descriptor when it goes out of scope.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int get() const { return FFd; }

private:
    int FFd;
};

bool ReadAll(int fd, unsigned char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* from, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, from + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

} // namespace

struct TPasswordSeal::TKey {
    std::array<unsigned char, KeyBytes> Bytes{};
    ~TKey() { sodium_memzero(Bytes.data(), Bytes.size()); }
};

// Reads the key from an existing key file. A file that is not a regular file
// of this user holding exactly one key is not used; one that others may read
// is closed to them first, since the key guards every stored password.
TPasswordSeal::TKeyFileState TPasswordSeal::ReadKeyFile(const QString& path, TKey& key) {
    const QByteArray name = QFile::encodeName(path);
    const TFileDescriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return TKeyFileState::Missing;
        qWarning("the host password key %s is not usable", qPrintable(path));
        return TKeyFileState::Unusable;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_size != off_t(KeyBytes)) {
        qWarning("the host password key %s is not usable", qPrintable(path));
        return TKeyFileState::Unusable;
    }
    if ((status.st_mode & 077) != 0) {
        qWarning("the host password key %s was open to others; it is now the owner's only", qPrintable(path));
        if (::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
            return TKeyFileState::Unusable;
    }
    return ReadAll(file.get(), key.Bytes.data(), key.Bytes.size()) ? TKeyFileState::Read : TKeyFileState::Unusable;
}

namespace {

// Writes a new key to a private temporary file and links it to its name, which
// fails when another process made the key file first: then that key counts.
bool CreateKeyFile(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const TFileDescriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0)
        return false;
    std::array<unsigned char, KeyBytes> key{};
    crypto_secretbox_keygen(key.data());
    // mkstemp makes the file the owner's only, so the key is never readable by others, not even for a moment.
    const bool written = WriteAll(file.get(), key.data(), key.size()) && ::fsync(file.get()) == 0;
    sodium_memzero(key.data(), key.size());
    const QByteArray name = QFile::encodeName(path);
    const bool linked = written && (::link(temporary.constData(), name.constData()) == 0 || errno == EEXIST);
    ::unlink(temporary.constData());
    return linked;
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

QString TPasswordSeal::Open(const QString& stored) {
    if (!IsSealed(stored))
        return stored;
    const auto decoded =
        QByteArray::fromBase64Encoding(QStringView(stored).mid(qsizetype(std::size(SealedPrefix) - 1)).toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    constexpr auto overhead = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (!decoded || decoded.decoded.size() < overhead || !LoadKey(false)) {
        qWarning("a stored host password is not sealed under this user's key; it is read as it stands");
        return stored;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    QByteArray clear(decoded.decoded.size() - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   std::size_t(decoded.decoded.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   FKey->Bytes.data()) != 0) {
        qWarning("a stored host password does not open with this user's key; it is read as it stands");
        return stored;
    }
    QString password = QString::fromUtf8(clear);
    sodium_memzero(clear.data(), std::size_t(clear.size()));
    return password;
}
