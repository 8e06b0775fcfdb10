#pragma once

#include <QLatin1StringView>
#include <QString>

// Shared objects that the programs load at run time (the speech coder, the player's decoding, the sound server's
// code) are looked for in one folder only and opened by their full path, never on a library search path, so that no
// other file of that name can be slipped in.
//
// Threads: any thread.
namespace platform::module {

// The folder of the running program's file; empty, with the reason in *error, when it cannot be found.
QString programFolder(QString* error = nullptr);

// The folder of the file that holds the object at address: the shared library it lies in, or the program's folder
// when it lies in the program. Empty, with the reason in *error, when that file cannot be found.
QString folderHolding(const void* address, QString* error = nullptr);

// Opens folder/fileName, resolving all its symbols now; it stays loaded for the life of the process, since what it
// made may live as long. Null, with the reason in *error ("PATH not found", "PATH does not load: REASON"), when the
// file is missing or does not load.
void* openInFolder(const QString& folder, QLatin1StringView fileName, QString* error = nullptr);

// An entry point of a module: its address, or null with the reason the module or the entry point cannot be had.
struct EntryPoint {
    void* address = nullptr;
    QString failure;
};

// Opens folder/fileName as openInFolder does and looks up the named entry point in it ("PATH lacks NAME" when the
// module has none of that name).
EntryPoint findEntryPoint(const QString& folder, QLatin1StringView fileName, const char* name);

} // namespace platform::module
