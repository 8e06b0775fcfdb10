#include "camlet/control/camletx.h"

#include "camlet/control/camrel.h"
#include "camlet/control/pixelconversion.h"
#include "displaydoubles.h"
#include "frameencoder.h"
#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"

#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace {

// Mouse coordinates map onto the 176 x 144 masks through the panel's size;
// at twice the mask size, panel (2x, 2y) lands on mask (x, y).
constexpr int PanelWidth = 352;
constexpr int PanelHeight = 288;

// The control with its panel at a known size and a picture's size received,
// so the mouse may edit the selection.
struct Control {
    explicit Control(bool picture = true) {
        camlet.Camrel1->SetMessageSink(std::make_unique<RecordingSink>(messages));
        camlet.Camrel1->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        camlet.Init();
        camlet.Camrel1->resize(PanelWidth, PanelHeight);
        if (picture) {
            // A frame sets the picture size whether or not it decodes.
            const unsigned char junk[16] = {};
            camlet.FramePipeline().ProcessVideoFrame(junk, sizeof junk, 352, 288);
        }
    }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, camlet.Camrel1->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(camlet.Camrel1, &event);
    }
    void press(QPoint at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void drag(QPoint to) { mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint at) { mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    // The mask in the slot as rows of '#' (inside) and '.', or nothing when
    // the slot is empty or no masks are open.
    QImage mask(int slot) {
        QImage image;
        camlet.RegionMasks().Use([&](TVtROI_FOR_CLIENT& roi) { image = roi.MaskImage(slot); });
        return image;
    }
    int pointCount() {
        int count = -2;
        camlet.RegionMasks().Use([&](TVtROI_FOR_CLIENT& roi) { count = roi.GetPointCount(); });
        return count;
    }
    TPoint point(int index) {
        TPoint p{-1, -1};
        camlet.RegionMasks().Use([&](TVtROI_FOR_CLIENT& roi) { p = roi.GetPoint(index); });
        return p;
    }

    QStringList messages;
    TCamletX camlet;
};

bool inside(const QImage& mask, int x, int y) {
    return mask.constScanLine(y)[x] != 0;
}

// The columns and rows of the mask that lie inside, as "x0..x1 y0..y1", or "empty".
QString insideBounds(const QImage& mask) {
    int left = mask.width(), right = -1, top = mask.height(), bottom = -1;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (inside(mask, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QStringLiteral("empty")
                     : QStringLiteral("%1..%2 %3..%4").arg(left).arg(right).arg(top).arg(bottom);
}

} // namespace

class TestCamletROI : public QObject {
    Q_OBJECT
private slots:
    void membersDoNothingWithoutMasks() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("mask.bmp"));
        Control control;
        control.camlet.SetMouseActive(true);
        control.camlet.SetShowROIMaskIndex(0);
        control.camlet.SetROIType(1);
        control.camlet.ROISelectAll();
        control.camlet.UpdateROIMask(0, file);
        control.camlet.LoadROIMaskFromFile(0, file);
        control.press({10, 10});
        control.drag({50, 50});
        control.release({50, 50});
        QVERIFY(!control.camlet.MouseActive());
        QCOMPARE(control.camlet.ShowROIMaskIndex(), -1);
        QVERIFY(!control.camlet.RegionMasks().IsOpen());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void openAndCloseThroughTheControl() {
        Control control;
        control.camlet.OpenROI(20);
        QVERIFY(control.camlet.MouseActive());
        QCOMPARE(control.camlet.ShowROIMaskIndex(), -1);
        // A new mask covers the whole picture until it is first updated.
        QCOMPARE(insideBounds(control.mask(15)), QStringLiteral("0..175 0..143"));
        control.camlet.SetMouseActive(false);
        QVERIFY(!control.camlet.MouseActive());

        control.camlet.OpenROI(0); // a fresh object: one mask, in use again
        QVERIFY(control.camlet.MouseActive());
        QVERIFY(!control.mask(0).isNull());
        QVERIFY(control.mask(1).isNull());

        control.camlet.CloseROI();
        QVERIFY(!control.camlet.RegionMasks().IsOpen());
        QVERIFY(!control.camlet.MouseActive());
    }

    void shownMaskTakesOnlyExistingSlots_data() {
        QTest::addColumn<int>("put");
        QTest::addColumn<int>("shown");
        QTest::newRow("a mask") << 1 << 1;
        QTest::newRow("none") << -1 << -1;
        QTest::newRow("an empty slot") << 5 << 0;
        QTest::newRow("past the last slot") << 16 << 0;
        QTest::newRow("below none") << -2 << 0;
    }
    void shownMaskTakesOnlyExistingSlots() {
        QFETCH(int, put);
        QFETCH(int, shown);
        Control control;
        control.camlet.OpenROI(2);
        control.camlet.SetShowROIMaskIndex(0);
        control.camlet.SetShowROIMaskIndex(put);
        QCOMPARE(control.camlet.ShowROIMaskIndex(), shown);
    }

    void mouseDrawsRectangleIntoMask() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("mask.bmp"));
        Control control;
        control.camlet.OpenROI(1);
        control.press({20, 20});
        control.drag({30, 60});
        control.drag({40, 40}); // the second corner follows the mouse
        control.release({40, 40});
        control.camlet.UpdateROIMask(0, file);
        QCOMPARE(insideBounds(control.mask(0)), QStringLiteral("10..19 10..19"));

        // The saved file loads into another slot, which may then be shown.
        control.camlet.SetShowROIMaskIndex(5);
        QCOMPARE(control.camlet.ShowROIMaskIndex(), -1);
        control.camlet.LoadROIMaskFromFile(5, file);
        QCOMPARE(insideBounds(control.mask(5)), QStringLiteral("10..19 10..19"));
        control.camlet.SetShowROIMaskIndex(5);
        QCOMPARE(control.camlet.ShowROIMaskIndex(), 5);
    }

    void nullFileNameMeansNoFile() {
        QTemporaryDir dir;
        Control control;
        control.camlet.OpenROI(2);
        control.press({0, 0});
        control.drag({10, 10});
        // Run with the folder as the current one, so a file named "NULL" would show.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        control.camlet.UpdateROIMask(0, QStringLiteral("NULL"));
        control.camlet.LoadROIMaskFromFile(1, QStringLiteral("NULL"));
        control.camlet.UpdateROIMask(1, QStringLiteral("null")); // letter case counts
        QDir::setCurrent(previous);
        QCOMPARE(insideBounds(control.mask(0)), QStringLiteral("0..4 0..4"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("null")});
    }

    void selectAllCoversTheWholeMask() {
        Control control;
        control.camlet.OpenROI(1);
        control.camlet.SetROIType(1);
        control.camlet.ROISelectAll();
        control.camlet.UpdateROIMask(0, QStringLiteral("NULL"));
        QCOMPARE(insideBounds(control.mask(0)), QStringLiteral("0..175 0..143"));
    }

    void polygonGrowsWithEachMoveAfterAPress() {
        Control control;
        control.camlet.OpenROI(1);
        control.camlet.SetROIType(1);
        control.drag({100, 100}); // no press since the type was set
        QCOMPARE(control.pointCount(), -1);
        control.press({20, 20});
        control.drag({200, 20});
        control.drag({200, 200});
        control.mouse(QEvent::MouseMove, {20, 200}, Qt::NoButton, Qt::NoButton); // button up: ignored
        control.drag({20, 200});
        QCOMPARE(control.pointCount(), 4);
        QCOMPARE(control.point(2).x, 100);
        QCOMPARE(control.point(2).y, 100);
        control.camlet.UpdateROIMask(0, QStringLiteral("NULL"));
        QVERIFY(inside(control.mask(0), 50, 50));
        QVERIFY(!inside(control.mask(0), 120, 50));

        control.camlet.SetROIType(0); // forgets the polygon
        QCOMPARE(control.pointCount(), -1);
    }

    // The pipeline draws the overlay into each picture, until the masks close: at the stream's size, and so into
    // the picture shown at any size.
    void overlayIsDrawnOnEachPicture_data() {
        QTest::addColumn<QSize>("panel");
        QTest::newRow("shown at the stream's size") << QSize(176, 144);
        QTest::newRow("shown scaled") << QSize(PanelWidth, PanelHeight);
    }
    void overlayIsDrawnOnEachPicture() {
        QFETCH(QSize, panel);
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
        Control control(false);
        control.camlet.resize(panel);
        control.camlet.show();
        QCOMPARE(control.camlet.Camrel1->size(), panel);
        FrameEncoder encoder;
        // The middle pixel of the picture shown, as blue, green, red.
        const auto showGrey = [&] {
            encoder.Feed(control.camlet.FramePipeline(), GreyPicture(100, 176, 144), 176, 144);
            const QImage shown = control.camlet.FramePipeline().ShownPicture().Picture;
            const QRgb middle = shown.isNull() ? 0 : shown.pixel(shown.width() / 2, shown.height() / 2);
            return QList<int>{qBlue(middle), qGreen(middle), qRed(middle)};
        };
        const QList<int> plain = showGrey();
        QVERIFY(plain[0] > 50);
        control.camlet.OpenROI(1);
        control.camlet.SetShowROIMaskIndex(0);
        // Half the picture's grey and half magenta, in blue, green, red.
        const QList<int> magenta{255, 0, 255};
        const QList<int> tinted = showGrey();
        for (int channel = 0; channel < 3; ++channel) {
            QVERIFY2(
                std::abs(tinted[channel] - (plain[channel] * 50 + magenta[channel] * 50) / 100) <= 2,
                qPrintable(
                    QStringLiteral("channel %1: %2 from %3").arg(channel).arg(tinted[channel]).arg(plain[channel])));
        }
        control.camlet.CloseROI();
        QCOMPARE(showGrey(), plain);
    }

    // At the stream's size the picture shown is the one recorded, the tint exact to the formula.
    void overlayIsExactInThePictureOfTheStreamsSize() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
        Control control(false);
        control.camlet.resize(176, 144);
        control.camlet.show();
        QCOMPARE(control.camlet.Camrel1->size(), QSize(176, 144));
        FrameEncoder encoder;
        const auto showGrey = [&] {
            encoder.Feed(control.camlet.FramePipeline(), GreyPicture(100, 176, 144), 176, 144);
            return BottomUpBgr(control.camlet.FramePipeline().NewestPicture().Picture);
        };
        const QByteArray plain = showGrey();
        QCOMPARE(plain.size(), 176 * 144 * 3);
        control.camlet.OpenROI(1);
        control.camlet.SetShowROIMaskIndex(0);
        QByteArray tinted = plain;
        for (qsizetype i = 0; i < tinted.size(); ++i) {
            const int magenta = i % 3 == 1 ? 0 : 255;
            tinted[i] = char((static_cast<unsigned char>(plain[i]) * 50 + magenta * 50) / 100);
        }
        QCOMPARE(showGrey(), tinted);
    }

    void mouseNeedsLeftButtonAndAPicture_data() {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("active");
        QTest::newRow("no picture yet") << false << int(Qt::LeftButton) << true;
        QTest::newRow("right button") << true << int(Qt::RightButton) << true;
        QTest::newRow("mouse not active") << true << int(Qt::LeftButton) << false;
    }
    void mouseNeedsLeftButtonAndAPicture() {
        QFETCH(bool, picture);
        QFETCH(int, button);
        QFETCH(bool, active);
        Control control(picture);
        control.camlet.OpenROI(1);
        control.camlet.SetROIType(1);
        control.camlet.SetMouseActive(active);
        const auto held = Qt::MouseButton(button);
        control.mouse(QEvent::MouseButtonPress, {20, 20}, held, held);
        control.mouse(QEvent::MouseMove, {40, 40}, Qt::NoButton, held);
        QCOMPARE(control.pointCount(), -1);
    }
};

QTEST_MAIN(TestCamletROI)
#include "test_camletroi.moc"
