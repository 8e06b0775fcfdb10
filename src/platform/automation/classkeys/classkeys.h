#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace platform::automation {

// The class registrations of in-process classes and local servers share one layout in the user hive:
//   SOFTWARE\Classes\<ProgID>                         (default) description
//   SOFTWARE\Classes\<ProgID>\CLSID                   (default) CLSID
//   SOFTWARE\Classes\CLSID\<CLSID>                    (default) description
//   SOFTWARE\Classes\CLSID\<CLSID>\<server key>       (default) library path or command line, and its values
//   SOFTWARE\Classes\CLSID\<CLSID>\ProgID             (default) ProgID
// Main thread; each call blocks on the hive's file only.

using NamedValues = QList<std::pair<QString, QString>>;

// ProgIDs become key names, bus names and file names, so only a plain dotted name is taken (each part a letter
// or underscore, then letters, digits, underscores or dashes); a CLSID only in its braced GUID form.
bool isValidProgId(const QString& progId);
bool isValidClsid(const QString& clsid);

QString progIdKeyPath(const QString& progId);
QString clsidKeyPath(const QString& clsid);

struct ClassNames {
    QString progId;
    QString clsid;
    QString description;
};

// A key the class adds below its CLSID key at registration, with its default
// value and named string values ("Control", "MiscStatus\1" = "131473").
struct ClassKey {
    QString path; // relative to the class's CLSID key; empty for that key itself
    QString defaultValue;
    NamedValues values;
};

// Writes the five keys of the layout and then extraKeys, in one change of the hive (a registration at every start
// of a program must not cost a rewrite of a large hive per key, and one that is there already writes nothing);
// serverKey is "InprocServer32" or "LocalServer32". Values the keys hold besides stay. False with *error set when
// a name is malformed or the hive cannot be written.
bool writeClassRegistration(const ClassNames& names, const QString& serverKey, const QString& serverDefault,
                            const NamedValues& serverValues, const QList<ClassKey>& extraKeys, QString* error);

// Removes the ProgID key and the CLSID key with all below them; a key already missing is no failure.
bool removeClassRegistration(const ClassNames& names, QString* error);

// The default value of a key, when the key and value exist.
std::optional<QString> readKeyDefault(const QString& keyPath);

} // namespace platform::automation
