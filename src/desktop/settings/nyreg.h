#pragma once

#include <QList>
#include <QString>

#include <stdexcept>
#include <utility>

// The key below the user hive under which the single-window and the
// multi-picture clients keep their settings. Both programs use the same key:
// that is how the multi-picture client hands its host list to every
// single-window client it embeds.
inline constexpr char TnyRegBaseKey[] = "SOFTWARE\\Halvorix\\MonitorClient\\";

// A stored value that a read finds with another type than the one asked for
// (a text where a number is due), or that cannot be read.
class TnyRegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The programs' settings, value by value: a section (a key path below the base
// key, such as "MoveRecord" or "HostList\3") and a value name. A read of a
// missing value stores the caller's default and returns it, so after the first
// run every setting a program reads stands in the store, where an operator can
// edit it. Strings are stored as strings, integers and booleans as 32-bit
// numbers (1 and 0); any non-zero number reads as true.
//
// Nothing is cached: each operation goes to the store, so a value written by
// another process is seen by the next read. Two processes may read and write
// at once without losing each other's values. Main thread of its program only.
class TnyReg {
public:
    TnyReg();

    // Throw TnyRegError when the value has another type or cannot be read. A
    // missing value (or section) never fails: the default is returned, and
    // stored when the store can be written.
    QString ReadString(const QString& section, const QString& name, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& name, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& name, bool defaultValue) const;
    // Several integers of one section, read as ReadInteger reads each, in
    // their order, with the defaults of the missing ones stored in one change
    // of the store (each change rewrites all of it).
    QList<int> ReadIntegers(const QString& section, const QList<std::pair<QString, int>>& namesAndDefaults) const;

    // Create the section when missing and replace the value; false when the
    // store cannot be written. They throw nothing.
    bool WriteInteger(const QString& section, const QString& name, int value) const;
    bool WriteString(const QString& section, const QString& name, const QString& value) const;

    // Whether the section exists; creates nothing.
    bool KeyExists(const QString& section) const;
    // Removes the section with all its values and subkeys; nothing when it
    // does not exist.
    void DeleteKey(const QString& section) const;

private:
    QString KeyPath(const QString& section) const;

    QString BaseKey;
};
