/*
 * Builds the names and creates the folders and files that recordings go into, using POSIX calls
 * directly. Two functions turn a start time into a folder and a file name; MakeRealFolder walks
 * down from a root level by level, and CreateRecordFile claims a free name in one folder. Both of
 * these answer with an empty optional on failure and set *error only then.
 */
#include "unilet/app/recordpath.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unilet {

namespace {

// Enough for every restart within one second, and a bound on the search.
constexpr int MaxNameSuffix = 999;

QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

bool IsRealFolder(const QByteArray& path) {
    // lstat describes a link itself, not its target, so a link to a folder fails S_ISDIR here.
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

QString RecordDayFolderName(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy_MM_dd"));
}

QString RecordTimeName(const QDateTime& time) {
    return time.toString(QStringLiteral("HH_mm_ss"));
}

std::optional<QString> MakeRealFolder(const QString& root, const QStringList& levels, QString* error) {
    QString folder = root;
    // The root itself is neither created nor checked, and an empty list returns it unchanged.
    // Levels made before a failure stay in place.
    for (const QString& level : levels) {
        folder += u'/' + level;
        const QByteArray path = QFile::encodeName(folder);
        // EEXIST says only that something has this name, so a new and an existing entry both go on
        // to the check below.
        if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST) {
            *error = QStringLiteral("cannot create %1: %2").arg(folder, SystemError(errno));
            return std::nullopt;
        }
        if (!IsRealFolder(path)) {
            *error = QStringLiteral("%1 is not a folder of its own").arg(folder);
            return std::nullopt;
        }
    }
    return folder;
}

std::optional<QString> CreateRecordFile(const QString& folder, const QString& baseName, QString* error) {
    for (int suffix = 0; suffix <= MaxNameSuffix; ++suffix) {
        // For "10_15_30" this tries "10_15_30.avi", then "10_15_30-1.avi" and so on up to
        // "10_15_30-999.avi", 1000 names in all.
        const QString path = folder + u'/' + baseName + (suffix == 0 ? QString() : u'-' + QString::number(suffix)) +
                             QStringLiteral(".avi");
        // O_CREAT with O_EXCL tests for a free name and takes it in one step, so two processes
        // cannot both get the same path.
        const int descriptor =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            ::close(descriptor);
            return path;
        }
        // A name that is taken, by a file or a link, is passed over and left alone.
        if (errno != EEXIST) {
            *error = QStringLiteral("cannot create %1: %2").arg(path, SystemError(errno));
            return std::nullopt;
        }
    }
    *error = QStringLiteral("every name for %1 in %2 is taken").arg(baseName, folder);
    return std::nullopt;
}

} // namespace unilet
