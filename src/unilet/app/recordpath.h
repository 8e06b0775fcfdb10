#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace unilet {

// The folders and files of recordings. A recording is never written through
// a symbolic link and never replaces an existing file, so no recording is
// lost and nothing is written outside its record root.
//
// Any thread; each call blocks on the file system.

// The day folder of a recording started at time: "yyyy_mm_dd".
QString RecordDayFolderName(const QDateTime& time);
// The file name of a recording started at time, without extension: "hh_mm_ss".
QString RecordTimeName(const QDateTime& time);

// root + "/" + each level in turn, each created when missing. None, with
// *error set, when a level cannot be made or is anything but a real folder
// (a symbolic link included).
std::optional<QString> MakeRealFolder(const QString& root, const QStringList& levels, QString* error);

// Creates a new empty file baseName + ".avi" in folder, or, when that name is
// taken, baseName + "-1.avi", "-2.avi" and so on; the file is created
// exclusively and never through a symbolic link. Its path, or none with
// *error set.
std::optional<QString> CreateRecordFile(const QString& folder, const QString& baseName, QString* error);

} // namespace unilet
