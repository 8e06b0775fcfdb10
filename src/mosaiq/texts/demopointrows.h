#pragma once

#include "mosaiq/texts/texttable.h"
#include "desktop/settings/hostentry.h"

#include <QList>

namespace mosaiq {

// The demonstration points the table enables, in their order, each from its 13
// texts (Name, ID, IDV, IP, C1 to C4, CP, LAN, LANIP, TYPE, PW) and the ports
// of the R350 family whatever its TYPE; a point named TTextTable::NoDemoName is
// left out. The branding file may have replaced any of their texts.
QList<THostEntry> DemoPointRows(const TTextTable& texts);

} // namespace mosaiq
