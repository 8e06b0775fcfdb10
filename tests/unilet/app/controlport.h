#pragma once

#include "support/video/fakecontrolport.h"
#include "support/deadline.h"

#include <QTest>
#include <QUdpSocket>

// What a fake control port has received from the window up to now, as texts.
// The window sends before its handler returns, so a marker sent afterwards by
// the test arrives after all of it: once the marker is in, what stands before
// it is everything the window sent, and an empty list proves it sent nothing.
inline QStringList receivedSoFar(const FakeControlPort& port) {
    static int markers = 0;
    const QString marker = QStringLiteral("marker %1^").arg(++markers);
    QUdpSocket socket;
    socket.writeDatagram(marker.toLatin1(), port.address(), port.port());
    if (!QTest::qWaitFor([&] { return port.texts().contains(marker); }, testsupport::deadlineMs(10000)))
        return {QStringLiteral("<the marker never arrived>")};
    QStringList texts;
    for (const QString& text : port.texts()) {
        if (text == marker)
            break;
        if (!text.startsWith(QStringLiteral("marker ")))
            texts.append(text);
    }
    return texts;
}
