/*
 * Installs the codec in two steps that RunCodecSet runs in order: the driver file first, then the
 * registry entry that names it. Each step returns an empty string for success or a short text,
 * which RunCodecSet shows before turning it into an exit code. The texts name Windows calls
 * although the work goes through Qt and the platform helpers, so they tell the step that failed
 * and not the function used.
 */
#include "codecset/codecinstall.h"

#include "codecset/messageoutput.h"
#include "platform/file/replacefile.h"
#include "platform/registry/registrykey.h"
#include "platform/video/codec/compressortable.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using platform::registry::Hive;
using platform::registry::RegistryKey;
using platform::video::CompressorTable;

namespace {

// The driver's file carries this release's time stamp on every machine, in the machine's own local time.
std::time_t CodecFileTime() {
    // QDateTime takes the date and time as local, so the seconds differ by zone: at UTC+1 they are
    // 3600 less than at UTC.
    return QDateTime(QDate(2000, 1, 11), QTime(18, 19, 40)).toSecsSinceEpoch();
}

} // namespace

QString InstallCodecFile(const QString& resourcePath) {
    if (!QFileInfo::exists(resourcePath))
        return QStringLiteral("FindResource failed");
    QFile resource(resourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        return QStringLiteral("LoadResource failed");
    const qint64 size = resource.size();
    const QByteArray bytes = resource.readAll();
    // readAll returns no error of its own, so a short read shows only as a difference from the
    // size taken before it.
    if (bytes.size() != size)
        return QStringLiteral("LockResource failed");

    const QString folder = CompressorTable::driverFolder();
    if (folder.isEmpty())
        return QStringLiteral("GetSystemDirectory failed");
    const QString target = folder + QLatin1Char('/') + QLatin1String(CodecFileName);
    // A machine-wide file: every program of every user loads it.
    platform::file::ReplaceOptions options;
    options.mode = 0644;
    options.modifiedSecs = CodecFileTime();
    options.createFolder = true;
    const platform::file::ReplaceResult written = platform::file::replaceFile(target, bytes, options);
    if (written.ok())
        return {};
    // The detailed reason goes to the log alone; the caller gets just the kind of failure.
    qWarning("%s", qPrintable(written.reason));
    return written.failure == platform::file::ReplaceFailure::Create ? QStringLiteral("CreateFile failed")
                                                                     : QStringLiteral("WriteFile failed");
}

QString WriteDrivers32Registry() {
    std::optional<RegistryKey> key = RegistryKey::open(Hive::Machine, CompressorTable::keyPath, true);
    if (!key)
        return QStringLiteral("RegCreateKeyEx failed");
    const QString name = CompressorTable::entryName(CompressorTable::videoType, QStringLiteral("MP42"));
    // The value is the bare file name without the folder.
    if (!key->writeString(name, QLatin1String(CodecFileName)))
        return QStringLiteral("RegSetValueEx failed");
    return {};
}

int RunCodecSet(TMessageOutput& output, const QString& resourcePath) {
    const QString failCaption = QLatin1String(InstallFailedCaption);
    QString failure = InstallCodecFile(resourcePath);
    if (!failure.isEmpty()) {
        output.ShowMessage(failure, failCaption);
        // Returning here keeps a driver that was not written from being registered.
        return FileStepFailed;
    }
    failure = WriteDrivers32Registry();
    if (!failure.isEmpty()) {
        output.ShowMessage(failure, failCaption);
        return RegistrationStepFailed;
    }
    output.ShowMessage(QLatin1String(InstalledText), QLatin1String(InstalledCaption));
    return 0;
}
