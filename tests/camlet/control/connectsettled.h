#pragma once

#include "camlet/control/camletx.h"
#include "support/deadline.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

// Waits for the end of the connect that a member of the control has just started, with started the member's result:
// none once the connection stands (OnConnect has been raised and the steps after it have run), else why not.
inline std::optional<QString> settled(TCamletX& camlet, std::optional<QString> started) {
    if (started) {
        return started;
    }
    QSignalSpy connected(&camlet, &TCamletX::OnConnect);
    // A stopped stream's OnDisconnect may come first; the connect's own end comes last.
    if (!QTest::qWaitFor([&] { return connected.count() > 0 || !camlet.ConnectPending(); },
                         testsupport::tryDeadlineMs())) {
        return QStringLiteral("the connect did not end");
    }
    if (connected.count() == 0) {
        return QStringLiteral("the connect failed");
    }
    return std::nullopt;
}
