#pragma once

#include "platform/g729/g729abi.h"

#include <QString>

#include <memory>

namespace platform::g729 {

// libG729.so loaded at run time, with its four entry points. It is looked for in one folder only, by its full
// path, never on a library search path, so that no other file of that name can be slipped in: programs load it
// from their own folder, a library (the control) from the folder the library itself lies in.
//
// load() fails (no object, the reason in *error) when the file is missing or does not load, or when either
// initialisation function is missing; a missing encoder or decoder leaves that pointer null. Loading does not
// call the initialisation functions. Once loaded, the library stays for the life of the process, and with it the
// coder's states.
//
// Threads: load from any thread. The entry points follow the threading rules of g729abi.h.
class G729Library {
public:
    static std::unique_ptr<G729Library> load(const QString& folder, QString* error = nullptr);
    static std::unique_ptr<G729Library> loadBesideProgram(QString* error = nullptr);
    // addressInLibrary: the address of an object with internal linkage inside the calling shared library.
    static std::unique_ptr<G729Library> loadBesideLibrary(const void* addressInLibrary, QString* error = nullptr);

    ~G729Library();
    G729Library(const G729Library&) = delete;
    G729Library& operator=(const G729Library&) = delete;

    QString path() const { return path_; }
    InitFunction initEncoder() const { return initEncoder_; }
    InitFunction initDecoder() const { return initDecoder_; }
    EncoderFunction encoder() const { return encoder_; }
    DecoderFunction decoder() const { return decoder_; }

private:
    G729Library(void* handle, QString path);

    void* handle_;
    QString path_;
    InitFunction initEncoder_ = nullptr;
    InitFunction initDecoder_ = nullptr;
    EncoderFunction encoder_ = nullptr;
    DecoderFunction decoder_ = nullptr;
};

} // namespace platform::g729
