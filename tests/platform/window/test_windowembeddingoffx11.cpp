// Off X11 (here the offscreen platform) no other process's window can be
// reached: embedding is refused and the window stays as it was.

#include "platform/window/windowembedding.h"

#include <QTest>
#include <QWidget>

using namespace platform::window;

class TestWindowEmbeddingOffX11 : public QObject {
    Q_OBJECT
private slots:
    void embeddingIsRefused() {
        QWidget window;
        window.show();
        const WindowId id = windowIdOf(&window);
        QVERIFY(!windowExists(id));
        WindowEmbedding embedding(&window);
        QString error;
        QVERIFY(!embedding.embedInto(id, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!embedding.isEmbedded());
        embedding.place(5, 6, 70, 80);
        QCOMPARE(window.geometry(), QRect(5, 6, 70, 80));
    }
};

QTEST_MAIN(TestWindowEmbeddingOffX11)
#include "test_windowembeddingoffx11.moc"
