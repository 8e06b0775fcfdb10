#pragma once

#include "platform/registry/hivenode.h"

namespace platform::registry {

// Carries the changes that turned before into after over to onto, a newer state of the same key that other
// writers may have changed meanwhile: values set or changed in after are set, values and subkeys after lost are
// removed, subkeys after gained are added, and the same goes on in every subkey both hold. What other writers
// changed elsewhere stays; nothing after does not name is removed unless before held it. Carrying the same
// changes over again changes nothing more.
void mergeChanges(HiveNode& onto, const HiveNode& before, const HiveNode& after);

} // namespace platform::registry
