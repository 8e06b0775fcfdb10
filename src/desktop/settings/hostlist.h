#pragma once

#include "desktop/settings/hostentry.h"

#include <QList>

// The host list in the user hive, below the settings' base key: "HostList"
// holds the number of rows (Count) and one key per row, named by its row
// number ("HostList\0", "HostList\1", ...), with the 15 string values of a
// THostEntry. The row order is a contract between the programs: clients name
// a host by its row number.
//
// Any thread; each call is one read or one change of the hive, so another
// process never sees a list half written.

// What a reader does with a row number below Count whose key is missing.
enum class TMissingHostRows {
    // Read it as a row full of defaults, and store those defaults.
    ReadAsDefaults,
    // Leave it out.
    Skip,
};

// The stored rows in their order, passwords in the clear: the rows 0 to
// Count - 1 that are stored, however many (Count is unsigned; one that is no
// number reads every stored row, so that a store of it loses none). A row
// whose ID repeats an earlier row's ID (compared exactly) is left out. Row
// keys that are missing read as missingRows says; read as defaults, only the
// first of them can be listed (the others repeat its empty ID), and only it
// is made, so a huge Count costs nothing. The time taken follows the number
// of stored keys, never Count. count, when given, receives the Count read by.
//
// As the settings class does, a value that is missing is read as its default
// and stored: empty for Name, ID, IDV and IP, "1" to "4" for the channels,
// "No" for CP and LAN, "0" for TYPE, the configured LAN address and host
// password, and the ports of the row's TYPE (DefaultVideoPortText). A missing
// Count reads as 0. A password found in clear is stored sealed; the read
// itself never fails: a value of the wrong type reads as its default and is
// left as it stands, and when the hive cannot be written the rows are read
// without storing anything. A sealed password that does not open with this
// user's key reads as none, with the row named in the log, and is carried in
// THostEntry::UnopenedPW.
QList<THostEntry> ReadHostList(TMissingHostRows missingRows = TMissingHostRows::ReadAsDefaults,
                               quint32* count = nullptr);

// Replaces the stored list with entries, in one change of the hive: Count and
// rows 0 to entries.size() - 1, every value as given but the password, which
// is stored sealed (or, not entered again, as the UnopenedPW it was read as).
// A password the list already holds sealed for the row's ID keeps that sealed
// text, so storing an unchanged list changes nothing and writes nothing; a
// changed or new one is sealed anew. No list is too long. False when the hive cannot be written or a password
// cannot be sealed, with the reason in words in error ("No space left on
// device"); the stored list is then as it was.
bool WriteHostList(const QList<THostEntry>& entries, QString* error = nullptr);
