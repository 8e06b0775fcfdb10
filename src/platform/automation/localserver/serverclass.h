#pragma once

#include <QString>

namespace platform::automation {

// How many objects one server process serves through its class object.
enum class Instancing {
    // One object per process: after its first creation the process gives up
    // the well-known name, so the next creation reaches another process.
    SingleUse,
    // The process keeps the name and serves every creation.
    MultipleUse,
};

// What a program tells the layer about the one class its local server offers.
struct ServerClass {
    QString progId;      // "Unilet.VtOrvaneClient": also the well-known bus name
    QString className;   // the class's own name, "VtOrvaneClient"
    QString clsid;       // "{E57EF581-7333-4F4D-B958-F6F546C013A0}"
    QString description; // "VtOrvaneClient Description"
    Instancing instancing = Instancing::MultipleUse;
};

} // namespace platform::automation
