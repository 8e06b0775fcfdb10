#pragma once

#include "platform/automation/inprocess/inprocessclass.h"

// The class the test library serves, registered as a control is.
inline platform::automation::InProcessClass gaugeServerClass() {
    return {QStringLiteral("Halvorix.TestGauge"),
            QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"),
            QStringLiteral("TestGauge Control"),
            QStringLiteral("Apartment"),
            {{QStringLiteral("Control"), QString(), {}},
             {QStringLiteral("MiscStatus\\1"), QStringLiteral("131473"), {}},
             {QStringLiteral("Version"), QStringLiteral("1.0"), {}}}};
}
