#pragma once

#include "platform/automation/localserver/serverclass.h"

#include <QObject>

namespace mosaiq {

// The program's automation class: served for multiple use, so one process
// makes every object asked of it. No program creates one; it exists so that
// the process is a registered local server like the other programs.
platform::automation::ServerClass MosaiqXServerClass();

// The default interface of one MosaiqX object on the session bus; it has no
// members. Main thread only.
class TMosaiqXImpl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Mosaiq.IMosaiqX")
};

} // namespace mosaiq
