#include "platform/registry/hivefile.h"

#include "platform/file/replacefile.h"
#include "platform/registry/hivedocument.h"
#include "platform/registry/hivelock.h"
#include "platform/registry/hivemerge.h"
#include "platform/registry/hivereadcache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtDebug>

#include <chrono>

namespace platform::registry {

namespace {

// The thread of a program's windows, which must never wait on another process.
bool onWindowThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->inherits("QGuiApplication") && QThread::currentThread() == application->thread();
}

bool failed(const QString& reason, QString* error) {
    qWarning("registry: %s; the hive stays as it was", qPrintable(reason));
    if (error)
        *error = reason;
    return false;
}

} // namespace

HiveFile::HiveFile(Hive hive)
    : hive_(hive), folder_(RegistryKey::hiveFolder(hive)), filePath_(folder_ + QStringLiteral("/hive.json")) {}

DeferredWrites& HiveFile::deferredWrites() const {
    const HiveFile file = *this;
    return DeferredWrites::of(
        filePath_, [file](const auto& takeWaiting) { return file.writeWaiting(takeWaiting); },
        [file] { return file.loadFromDisk(); });
}

std::optional<HiveNode> HiveFile::load() const {
    // Taken before the file is read, so that a change written in between is seen at least once.
    const auto waiting = deferredWrites().snapshot();
    auto root = loadFromDisk();
    if (root)
        DeferredWrites::overlay(*root, waiting);
    return root;
}

std::optional<HiveNode> HiveFile::loadFromDisk() const {
    // A dangling link reads as no hive, as a missing file does.
    if (!QFileInfo::exists(filePath_))
        return HiveNode{};
    QString reason;
    bool damaged = false;
    auto root = HiveReadCache::read(filePath_, &reason, &damaged);
    if (!root && damaged)
        qWarning("registry: %s is damaged (%s); it is left as it is", qPrintable(filePath_), qPrintable(reason));
    else if (!root)
        qWarning("registry: cannot read %s: %s", qPrintable(filePath_), qPrintable(reason));
    return root;
}

std::unique_ptr<HiveLock> HiveFile::lock(int timeoutMs) const {
    return HiveLock::acquire(filePath_ + QStringLiteral(".lock"), timeoutMs, hive_ == Hive::Machine ? 0644 : 0600);
}

bool HiveFile::write(const HiveNode& root, QString* reason) const {
    platform::file::ReplaceOptions options;
    // Installed drivers are read by every user's programs, so the machine hive is always readable by all; one
    // person's settings, sealed passwords among them, are the owner's only, or as the owner has set them.
    options.mode = hive_ == Hive::Machine ? 0644 : 0600;
    options.keepMode = hive_ == Hive::User;
    const QByteArray document = hiveDocument(root);
    // A file no reader would take would cost every setting in it: the write is refused instead.
    if (document.size() > maxHiveDocumentBytes) {
        *reason = QStringLiteral("%1 would hold %2 bytes, more than %3 that a reader takes")
                      .arg(filePath_)
                      .arg(document.size())
                      .arg(maxHiveDocumentBytes);
        return false;
    }
    const platform::file::ReplaceResult written = platform::file::replaceFile(filePath_, document, options);
    if (!written.ok()) {
        *reason = written.reason;
        return false;
    }
    HiveReadCache::keepWritten(filePath_, root);
    return true;
}

DeferredWrites::WriteResult HiveFile::writeWaiting(const std::function<DeferredWrites::Snapshot()>& takeWaiting) const {
    using Result = DeferredWrites::WriteResult;
    const auto held = lock(RegistryKey::lockTimeoutMs);
    if (!held)
        return Result::Locked;
    auto root = loadFromDisk();
    QString reason = QStringLiteral("%1 cannot be read").arg(filePath_);
    if (root) {
        const HiveNode onDisk = *root;
        const DeferredWrites::Snapshot waiting = takeWaiting();
        mergeChanges(*root, *waiting.before, *waiting.after);
        // The file may hold these changes already, from another program or as undone by later ones.
        if (*root == onDisk || write(*root, &reason))
            return Result::Written;
    }
    failed(reason, nullptr);
    return Result::Failed;
}

bool HiveFile::modify(const std::function<bool(HiveNode&)>& change, QString* error) {
    DeferredWrites& deferred = deferredWrites();
    // A change that an empty hive refuses (deleting a missing key) must not leave a folder behind.
    if (!QDir(folder_).exists() && deferred.idle()) {
        HiveNode empty;
        if (!change(empty))
            return false;
    }
    if (!QDir().mkpath(folder_))
        return failed(QStringLiteral("cannot create %1").arg(folder_), error);

    std::unique_ptr<HiveLock> held;
    if (onWindowThread()) {
        if (deferred.idle())
            held = lock(0);
        // Held by another program, or by this one's writer: the change waits for it on the writer's thread.
        if (!held)
            return deferred.defer(change);
    } else {
        // After the changes this process made before, as they were made.
        const auto start = std::chrono::steady_clock::now();
        if (deferred.waitIdle(start + std::chrono::milliseconds(RegistryKey::lockTimeoutMs))) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            held = lock(RegistryKey::lockTimeoutMs - int(spent.count()));
        }
        if (!held)
            return failed(QStringLiteral("%1 stays locked").arg(filePath_), error);
    }
    auto root = loadFromDisk();
    if (!root)
        return failed(QStringLiteral("%1 cannot be read").arg(filePath_), error);
    const HiveNode onDisk = *root;
    if (!change(*root))
        return false;
    // Much of what a program stores at its start is what the hive holds already: rewriting a large hive for it
    // costs a start seconds and every other program a fresh read.
    if (*root == onDisk)
        return true;
    QString reason;
    return write(*root, &reason) || failed(reason, error);
}

} // namespace platform::registry
