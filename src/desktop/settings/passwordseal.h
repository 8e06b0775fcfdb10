#pragma once

#include <QString>

#include <memory>
#include <optional>

// Host passwords at rest: a password is stored sealed (libsodium's secretbox,
// authenticated encryption) under a key of the person using the desktop, kept
// in a key file of mode 0600 in the user hive's folder, so that the hive's
// file alone does not give the passwords away and a test's private hive has
// its own key. A stored value is the prefix SealedPrefix followed by the
// base64 of nonce and sealed bytes; a value without the prefix is a password
// stored in clear by an older writer and is read as it stands.
//
// Neither passwords nor keys are ever logged. Not thread-safe: one instance
// serves one read or write of a list, on any one thread; processes may share
// the key file (its creation is atomic: the first creator's key wins).
class TPasswordSeal {
public:
    static constexpr char SealedPrefix[] = "sealed:v1:";

    // The key file of the current user hive.
    TPasswordSeal();
    explicit TPasswordSeal(QString keyFilePath);
    // Wipes the key from memory.
    ~TPasswordSeal();
    TPasswordSeal(const TPasswordSeal&) = delete;
    TPasswordSeal& operator=(const TPasswordSeal&) = delete;

    // The text to store for password; the key file is created when there is
    // none. Nothing when there is no usable key: the caller must then store
    // nothing rather than the password in clear.
    std::optional<QString> Seal(const QString& password);

    // The password of a stored value: a sealed value opened with the key, a
    // value stored in clear as it stands. Nothing for a sealed value that does
    // not open with this user's key (damaged, sealed under another key, or no
    // key at all): it is no password and must never be used as one.
    std::optional<QString> Open(const QString& stored);

    static bool IsSealed(const QString& stored);

    // The key file of the current user hive.
    static QString UserKeyFilePath();

private:
    struct TKey;
    enum class TKeyFileState { Read, Missing, Unusable };

    static TKeyFileState ReadKeyFile(const QString& path, TKey& key);
    // Loads the key once; creates the key file first when create is set.
    bool LoadKey(bool create);

    QString FKeyFilePath;
    std::unique_ptr<TKey> FKey;
    // Unset until the key file was first looked for.
    std::optional<TKeyFileState> FKeyState;
};
