/*
 * Describes the program's automation class, with its names, class ID and instancing, for the
 * start-up to offer.
 */
#include "mosaiq/app/mosaiqximpl.h"

namespace mosaiq {

platform::automation::ServerClass MosaiqXServerClass() {
    return {
        QStringLiteral("Mosaiq.MosaiqX"),
        QStringLiteral("MosaiqX"),
        QStringLiteral("{3D6E2B91-58C4-4A7F-9E13-C2B0A6F47D58}"),
        QStringLiteral("MosaiqX Description"),
        platform::automation::Instancing::MultipleUse,
    };
}

} // namespace mosaiq
