/*
 * Checks what a TCamrel panel really shows by comparing pixels, either rendered through grab() or
 * read from the screen. Pictures reach the panel in two ways: pushed as 24-bit buffers or bitmaps,
 * or taken from a picture source after NewPictureReady, and the one that came last is shown. Both
 * need an Init that succeeded on a display the panel can draw to; before it, after Uninit and
 * after a failed Init the panel is black. Later tests also count the repaints and look at their
 * regions, which tells when a picture is painted and on which thread's request.
 */
#include "camlet/control/camrel.h"
#include "camlet/control/framepipeline.h"
#include "camlet/control/picturesource.h"
#include "camlet/roi/guardedroi.h"
#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"

#include "displaydoubles.h"
#include "frameencoder.h"
#include "support/deadline.h"

#include <QApplication>
#include <QDir>
#include <QPaintEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Picture = std::vector<unsigned char>;

// qRgb sets the alpha byte to 0xFF, so a pixel read from an image has to get the same alpha before
// it is compared with one of these.
const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 255, 0);
const QRgb Blue = qRgb(0, 0, 255);
const QRgb Black = qRgb(0, 0, 0);

// Three bytes per pixel in the order blue, green, red, with no padding between rows. In a picture
// 4 wide, x = 1 in row 1 starts at byte (1 * 4 + 1) * 3 = 15.
void setPixel(Picture& picture, int width, int x, int row, QRgb colour) {
    unsigned char* pixel = picture.data() + (qsizetype(row) * width + x) * 3;
    pixel[0] = static_cast<unsigned char>(qBlue(colour));
    pixel[1] = static_cast<unsigned char>(qGreen(colour));
    pixel[2] = static_cast<unsigned char>(qRed(colour));
}

// A picture of one colour, as rows stored in memory order.
Picture filled(int width, int height, QRgb colour) {
    Picture picture(std::size_t(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            setPixel(picture, width, x, row, colour);
        }
    }
    return picture;
}

// Counts the repaints that reach the panel and keeps the region of the last.
class CountingCamrel : public TCamrel {
public:
    // Also grows with each grab(), which paints the widget. A test that waits for a repaint must
    // therefore read the count after its last grab.
    std::atomic<int> paints{0};
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        TCamrel::paintEvent(event);
        // Stored before the count goes up, so that a test which has seen the count grow finds the
        // region of that paint.
        painted = event->region();
        ++paints;
    }
};

// A panel of a fixed size on a chosen display, with its messages recorded and its repaints counted.
struct Panel {
    // The display is installed but not set up: each test calls Init itself, so that it can also
    // look at the panel before that or replace the display.
    explicit Panel(QImage::Format format = QImage::Format_RGB32, QSize size = QSize(64, 48)) {
        camrel.resize(size);
        camrel.SetMessageSink(std::make_unique<RecordingSink>(messages));
        camrel.SetSurfaceFactory(std::make_unique<FakeDisplay>(format));
    }
    // Each call paints the panel afresh into an image, so the result is the panel's present state
    // and needs no visible window.
    QImage shown() { return camrel.grab().toImage(); }
    // The alpha byte of a grabbed pixel is forced to 0xFF because the colours above carry it.
    QRgb at(int x, int y) { return shown().pixel(x, y) | 0xFF000000; }
    // Grabs once and then compares every pixel, unlike at(), which paints the whole panel for each
    // pixel asked.
    bool allOf(QRgb colour) {
        const QImage image = shown();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) | 0xFF000000) != colour) {
                    return false;
                }
            }
        }
        return true;
    }

    // Declared before camrel so that the list outlives the panel, whose sink writes into it.
    QStringList messages;
    CountingCamrel camrel;
};

// A picture source holding one picture of a whole stream picture, as the frame pipeline offers its newest.
class OnePicture final : public TShownPictureSource {
public:
    OnePicture(int width, int height, QRgb colour) : picture(width, height, QImage::Format_RGB32) {
        picture.fill(colour);
    }
    // Counts the call even when there is no picture to give. While beingDrawn is set the snapshot
    // holds a null image together with the flag, so the panel can tell a picture that is being
    // redrawn from none at all.
    TShownSnapshot ShownPicture() const override {
        ++taken;
        return {beingDrawn ? QImage() : picture, picture.rect(), picture.rect(), 1, beingDrawn};
    }
    QRect ShownTarget() const override { return picture.rect(); }
    QImage picture;
    // Switched by a test to act as a source in the middle of redrawing its picture.
    bool beingDrawn = false;
    // Pictures taken as a paint takes them: the source draws into a picture again only once it is painted.
    mutable int taken = 0;
};

// Pictures of width x height as a server sends them, through the frame pipeline to the panel: columns 0 to 15
// green, the last 16 blue, red between (24-bit, bottom-up).
struct PipelineFeed {
    // The pipeline is built on masks, which is why masks is declared first. The panel keeps a
    // pointer to the pipeline, so a test whose panel lives longer than this feed must call
    // SetPictureSource(nullptr) before it ends.
    explicit PipelineFeed(TCamrel& panel) : pipeline(panel, masks) {
        panel.SetPictureSource(&pipeline);
        pipeline.Init();
    }
    // At a width of 176 the green columns are 0 to 15, the red ones 16 to 159 and the blue ones
    // 160 to 175. The rows are all alike, so only places across the picture can be checked with
    // it.
    bool feed(int width, int height) {
        // Left unfilled because the loops write every byte.
        QByteArray picture(qsizetype(width) * height * 3, Qt::Uninitialized);
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < width; ++x) {
                const QRgb colour = x < 16 ? Green : x >= width - 16 ? Blue : Red;
                char* pixel = picture.data() + (qsizetype(row) * width + x) * 3;
                pixel[0] = char(qBlue(colour));
                pixel[1] = char(qGreen(colour));
                pixel[2] = char(qRed(colour));
            }
        }
        return encoder.Feed(pipeline, picture, width, height);
    }

    TGuardedROI masks;
    TFramePipeline pipeline;
    FrameEncoder encoder;
};

// Near enough for a colour that went through the codec.
bool looksLike(QRgb shown, QRgb colour) {
    // A tolerance of 64 per channel cannot mix up the test colours: any two of them differ by 255
    // in at least one channel, more than twice the tolerance, so no pixel is near to both.
    return std::abs(qRed(shown) - qRed(colour)) <= 64 && std::abs(qGreen(shown) - qGreen(colour)) <= 64 &&
           std::abs(qBlue(shown) - qBlue(colour)) <= 64;
}

} // namespace

// Lets the enum be a column of a data table. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(FakeDisplay::Failure)

class TestCamrel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so whatever one of them left
    // in the machine hive's folder does not reach the next.
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
    }

    // A picture handed over before Init is dropped, not kept for later: the panel is still black
    // after Init has succeeded.
    void blackUntilAPictureIsShown() {
        Panel panel;
        const Picture red = filled(8, 8, Red);
        panel.camrel.UpdateFaceBuffer(red.data(), 8, 8, false);
        QVERIFY(panel.allOf(Black));
        QVERIFY(panel.camrel.Init());
        QVERIFY(panel.allOf(Black));
        QVERIFY(panel.messages.isEmpty());
    }

    // The same picture must look the same at every colour depth. Exact comparison works even with
    // 5 or 6 bits per channel, since the colours use only empty and full channels, which survive
    // the conversion both ways.
    void showsPicturesOnEveryDisplayFormat_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("flip");
        QTest::newRow("5-6-5") << QImage::Format_RGB16 << true;
        QTest::newRow("5-5-5") << QImage::Format_RGB555 << true;
        QTest::newRow("24 bits") << QImage::Format_BGR888 << true;
        QTest::newRow("32 bits") << QImage::Format_RGB32 << true;
        QTest::newRow("32 bits, top-down") << QImage::Format_RGB32 << false;
    }
    void showsPicturesOnEveryDisplayFormat() {
        QFETCH(QImage::Format, format);
        QFETCH(bool, flip);
        Panel panel(format);
        QVERIFY(panel.camrel.Init());
        // Source row 0 red, row 1 blue; the left column of row 0 green.
        Picture picture = filled(4, 2, Red);
        for (int x = 0; x < 4; ++x) {
            setPixel(picture, 4, x, 1, Blue);
        }
        setPixel(picture, 4, 0, 0, Green);

        panel.camrel.UpdateFaceBuffer(picture.data(), 4, 2, flip);

        // With flip the rows are bottom-up: source row 0 fills the lower half, y 24 to 47, with
        // its middle at 36, and row 1 the upper half around 12. Without it they change places.
        // Each of the 4 columns is 16 pixels wide, so x = 5 lies in column 0 and x = 40 in column
        // 2.
        const int firstRowY = flip ? 36 : 12; // panel is 64 x 48, picture rows 24 pixels high
        const int secondRowY = flip ? 12 : 36;
        QCOMPARE(panel.at(40, firstRowY), Red);
        QCOMPARE(panel.at(5, firstRowY), Green);
        QCOMPARE(panel.at(40, secondRowY), Blue);
    }

    // The largest picture is 720 x 576, both limits included. One pixel more in either direction
    // is refused, and so is an empty picture.
    void drawsOnlyPicturesThatFit_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("720 x 576") << 720 << 576 << true;
        QTest::newRow("721 x 576") << 721 << 576 << false;
        QTest::newRow("720 x 577") << 720 << 577 << false;
        QTest::newRow("no width") << 0 << 576 << false;
    }
    void drawsOnlyPicturesThatFit() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, drawn);
        Panel panel;
        QVERIFY(panel.camrel.Init());
        // Shown first so that a refused picture can be recognised: the panel has to stay blue,
        // neither turning black nor showing part of the new one.
        const Picture earlier = filled(16, 16, Blue);
        panel.camrel.UpdateFaceBuffer(earlier.data(), 16, 16, true);

        // A width of 0 still gets a buffer one pixel wide, so the data pointer is valid and the
        // refusal must come from the width and not from a null pointer.
        const Picture picture = filled(std::max(width, 1), height, Green);
        panel.camrel.UpdateFaceBuffer(picture.data(), width, height, true);

        QVERIFY(panel.allOf(drawn ? Green : Blue));
    }

    void nullPictureDrawsNothing() {
        Panel panel;
        QVERIFY(panel.camrel.Init());
        panel.camrel.UpdateFaceBuffer(nullptr, 16, 16, true);
        QVERIFY(panel.allOf(Black));
    }

    // The first border value cuts columns from the left and the third from the right, and the rest
    // is stretched over the panel. 200 + 152 = 352 leaves no column of the picture, and a negative
    // border would reach outside it; in both cases nothing is drawn.
    void bordersCropBeforeStretching_data() {
        QTest::addColumn<QList<int>>("borders");
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("middle");
        QTest::addColumn<QRgb>("right");
        // A 352-wide picture: columns 0-7 red, 8-343 green, 344-351 blue.
        QTest::newRow("no borders") << QList<int>{0, 0, 0, 0} << Red << Green << Blue;
        QTest::newRow("8 each side") << QList<int>{8, 0, 8, 0} << Green << Green << Green;
        QTest::newRow("left only") << QList<int>{8, 0, 0, 0} << Green << Green << Blue;
        QTest::newRow("nothing left") << QList<int>{200, 0, 152, 0} << Black << Black << Black;
        QTest::newRow("outside the picture") << QList<int>{-8, 0, 0, 0} << Black << Black << Black;
    }
    void bordersCropBeforeStretching() {
        QFETCH(QList<int>, borders);
        QFETCH(QRgb, left);
        QFETCH(QRgb, middle);
        QFETCH(QRgb, right);
        // As wide as the picture, so without borders each panel column shows its own source
        // column: 0 is red, 176 green and 351 blue.
        Panel panel(QImage::Format_RGB32, QSize(352, 40));
        QVERIFY(panel.camrel.Init());
        Picture picture = filled(352, 4, Green);
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 8; ++x) {
                setPixel(picture, 352, x, row, Red);
                setPixel(picture, 352, 344 + x, row, Blue);
            }
        }

        panel.camrel.SetBorder(borders[0], borders[1], borders[2], borders[3]);
        panel.camrel.UpdateFaceBuffer(picture.data(), 352, 4, true);

        QCOMPARE(panel.at(0, 20), left);
        QCOMPARE(panel.at(176, 20), middle);
        QCOMPARE(panel.at(351, 20), right);
    }

    // Cutting one row at each end leaves rows 1 and 2, both green, and these are stretched over
    // the full 40 pixels. A row cut from the wrong place would leave a red or blue band 10 pixels
    // or more high.
    void topAndBottomBordersCropRowsAsShown() {
        Panel panel(QImage::Format_RGB32, QSize(40, 40));
        QVERIFY(panel.camrel.Init());
        // Bottom-up rows: source row 0 (red) is shown at the bottom, row 3 (blue) on top.
        Picture picture = filled(4, 4, Green);
        for (int x = 0; x < 4; ++x) {
            setPixel(picture, 4, x, 0, Red);
            setPixel(picture, 4, x, 3, Blue);
        }
        panel.camrel.SetBorder(0, 1, 0, 1);
        panel.camrel.UpdateFaceBuffer(picture.data(), 4, 4, true);
        QVERIFY(panel.allOf(Green));
    }

    // A missing staging surface is reported twice, first by the number of the step and then by the
    // general message. Without a display there is only the general one.
    void failedSetUpTellsTheStep_data() {
        QTest::addColumn<FakeDisplay::Failure>("failure");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("no display") << FakeDisplay::Failure::NoDisplay << QStringList{"InitDD error !"};
        QTest::newRow("no staging surface") << FakeDisplay::Failure::NoSurface << QStringList{"4", "InitDD error !"};
    }
    void failedSetUpTellsTheStep() {
        QFETCH(FakeDisplay::Failure, failure);
        QFETCH(QStringList, messages);
        Panel panel;
        // A working display and a green picture come first, so that the black panel after the
        // failed Init shows that the old surface was released and not merely never made.
        QVERIFY(panel.camrel.Init());
        const Picture green = filled(8, 8, Green);
        panel.camrel.UpdateFaceBuffer(green.data(), 8, 8, true);
        // The new factory takes effect at the next Init.
        panel.camrel.SetSurfaceFactory(failingDisplay(failure));

        QVERIFY(!panel.camrel.Init());

        // Shown once Init has returned, from the event loop.
        QVERIFY(panel.messages.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(panel.messages, messages, testsupport::tryDeadlineMs());
        // The earlier surface is gone: black, and later pictures draw nothing.
        QVERIFY(panel.allOf(Black));
        panel.camrel.UpdateFaceBuffer(green.data(), 8, 8, true);
        QVERIFY(panel.allOf(Black));
    }

    // The operator's message box runs no event loop: its caller goes on at once, and the box stays on screen until
    // it is closed.
    void messageBoxRunsNoEventLoop() {
        // A call is queued before the box is shown. If ShowMessage ran an event loop of its own,
        // the call would be carried out inside it and queuedRan would already be true on return.
        TMessageBoxSink sink;
        bool queuedRan = false;
        QMetaObject::invokeMethod(
            qApp, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
        sink.ShowMessage(QStringLiteral("InitDD error !"));
        QVERIFY(!queuedRan);
        // Becomes null when the box is deleted, which lets the test see that closing the box
        // destroys it and does not just hide it.
        QPointer<QMessageBox> shown;
        // The sink gives no access to its box, so the box is looked up by its text among the
        // visible top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text() == QStringLiteral("InitDD error !")) {
                shown = box;
            }
        }
        QVERIFY(shown);
        shown->close();
        QTRY_VERIFY_WITH_TIMEOUT(!shown, testsupport::tryDeadlineMs());
        QVERIFY(queuedRan);
    }

    // An 8-bit palette display is not an error: Init succeeds and no message appears. Pictures are
    // simply not drawn, so success of Init alone does not mean that the panel shows anything.
    void paletteDisplayIsSetUpButDrawsNothing() {
        Panel panel(QImage::Format_Indexed8);
        QVERIFY(panel.camrel.Init());
        const Picture green = filled(8, 8, Green);
        panel.camrel.UpdateFaceBuffer(green.data(), 8, 8, true);
        QVERIFY(panel.allOf(Black));
        QVERIFY(panel.messages.isEmpty());
    }

    // Uninit and Init may each be called twice in a row. A picture that arrives between them is
    // dropped, and drawing works again after the next Init without a new display factory.
    void uninitBlanksAndInitRestores() {
        Panel panel;
        QVERIFY(panel.camrel.Init());
        const Picture green = filled(8, 8, Green);
        panel.camrel.UpdateFaceBuffer(green.data(), 8, 8, true);
        QVERIFY(panel.allOf(Green));

        panel.camrel.Uninit();
        panel.camrel.Uninit();
        QVERIFY(panel.allOf(Black));
        panel.camrel.UpdateFaceBuffer(green.data(), 8, 8, true);
        QVERIFY(panel.allOf(Black));

        QVERIFY(panel.camrel.Init());
        QVERIFY(panel.camrel.Init());
        panel.camrel.UpdateFaceBuffer(green.data(), 8, 8, true);
        QVERIFY(panel.allOf(Green));
        QVERIFY(panel.messages.isEmpty());
    }

    void showsBitmaps() {
        Panel panel(QImage::Format_RGB16);
        QVERIFY(panel.camrel.Init());
        QImage bitmap(4, 2, QImage::Format_ARGB32);
        bitmap.fill(Blue);
        for (int x = 0; x < 4; ++x) {
            bitmap.setPixel(x, 0, Red); // bitmaps are top-down: row 0 on top
        }
        // The bitmap's row 0 covers y 0 to 23 and row 1 covers y 24 to 47, so y = 10 and y = 40
        // fall one in each.
        panel.camrel.UpdateFaceBitmap(bitmap);
        QCOMPARE(panel.at(30, 10), Red);
        QCOMPARE(panel.at(30, 40), Blue);

        // The size limit for bitmaps is the same as for buffers: 721 is one column too wide, and
        // the earlier bitmap stays.
        QImage tooLarge(721, 576, QImage::Format_RGB32);
        tooLarge.fill(Green);
        panel.camrel.UpdateFaceBitmap(tooLarge);
        QCOMPARE(panel.at(30, 10), Red);
    }

    // A 40 x 40 picture in a panel of 200 x 100 grows to 100 x 100, limited by the height, and is
    // centred at columns 50 to 149. The points at 20 and 180 lie in the black margins.
    void keepAspectFitsInsidePanel() {
        Panel panel(QImage::Format_RGB32, QSize(200, 100));
        QVERIFY(panel.camrel.Init());
        panel.camrel.KeepAspect = true;
        const Picture green = filled(40, 40, Green);
        panel.camrel.UpdateFaceBuffer(green.data(), 40, 40, true);
        QCOMPARE(panel.at(20, 50), Black);
        QCOMPARE(panel.at(100, 50), Green);
        QCOMPARE(panel.at(180, 50), Black);
    }

    // The tighter direction sets the scale, and the rest is split evenly between the two sides.
    // For 352 x 288 in 704 x 400 the height decides: 400 * 352 / 288 is 488.9, cut to 488, and
    // (704 - 488) / 2 gives the left edge 108. An empty source gives an empty rectangle, not a
    // division by zero.
    void scaleSizeKeepsProportions_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("panelSize");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("wider panel") << QSize(352, 288) << QSize(704, 400) << QRect(108, 0, 488, 400);
        QTest::newRow("taller panel") << QSize(720, 576) << QSize(360, 576) << QRect(0, 144, 360, 288);
        QTest::newRow("same proportions") << QSize(352, 288) << QSize(704, 576) << QRect(0, 0, 704, 576);
        QTest::newRow("empty source") << QSize(0, 288) << QSize(704, 576) << QRect();
    }
    void scaleSizeKeepsProportions() {
        QFETCH(QSize, source);
        QFETCH(QSize, panelSize);
        QFETCH(QRect, fitted);
        QCOMPARE(TCamrel::GetNewScaleSize(source.width(), source.height(), panelSize.width(), panelSize.height()),
                 fitted);
    }

    // Pushed pictures and source pictures share the panel, and the latest arrival decides which is
    // shown. The panel keeps the pushed picture while the source's is on view, so taking the
    // source away brings the green one back.
    void showsTheSourcesPictureWhenItCameLast() {
        Panel panel;
        QVERIFY(panel.camrel.Init());
        OnePicture source(4, 2, Red);
        panel.camrel.SetPictureSource(&source);
        // Nothing is taken before the source says it has a picture.
        QVERIFY(panel.allOf(Black));
        panel.camrel.NewPictureReady();
        QVERIFY(panel.allOf(Red));
        const Picture green = filled(8, 8, Green);
        panel.camrel.UpdateFaceBuffer(green.data(), 8, 8, true);
        QVERIFY(panel.allOf(Green));
        panel.camrel.NewPictureReady();
        QVERIFY(panel.allOf(Red));
        panel.camrel.SetPictureSource(nullptr);
        QVERIFY(panel.allOf(Green));
    }

    // The pipeline makes pictures for the panel only while it shows them: on screen, with a display set up.
    void showsPicturesOnlyOnScreenWithADisplay() {
        // Each step changes one condition. Init without a visible window is not enough, nor is a
        // visible window without a set-up display, and a palette display does not count because
        // nothing can be drawn on it.
        QWidget window;
        QStringList messages;
        // The window owns the panel and deletes it. The panel is visible only when its window is,
        // and the steps below use this by showing and hiding the window alone.
        auto* camrel = new TCamrel(&window);
        camrel->SetMessageSink(std::make_unique<RecordingSink>(messages));
        camrel->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        QVERIFY(!camrel->IsShowingPictures());
        QVERIFY(camrel->Init());
        QVERIFY(!camrel->IsShowingPictures());
        window.show();
        QVERIFY(camrel->IsShowingPictures());
        window.hide();
        QVERIFY(!camrel->IsShowingPictures());
        window.show();
        camrel->Uninit();
        QVERIFY(!camrel->IsShowingPictures());
        camrel->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_Indexed8));
        QVERIFY(camrel->Init());
        QVERIFY(!camrel->IsShowingPictures());
        camrel->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        QVERIFY(camrel->Init());
        QVERIFY(camrel->IsShowingPictures());
    }

    // The pipeline makes each picture at the size and of the part the panel shows: stretched over the panel, or
    // inside it with its proportions and black margins, without what the borders cut off.
    void pipelinePicturesFillTheirPlace_data() {
        // The points are chosen well inside the stripes after scaling. Halving 352 to 176 puts
        // green at columns 0 to 7 and blue at 168 to 175. Borders of 16 on each side cut both
        // stripes off and leave red alone. With proportions kept, a picture 176 wide in a panel
        // 400 wide starts at (400 - 176) / 2 = 112, so x = 115 is green and x = 284 is blue.
        QTest::addColumn<QSize>("stream");
        QTest::addColumn<QSize>("panelSize");
        QTest::addColumn<QList<int>>("borders");
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<QList<QPoint>>("points");
        QTest::addColumn<QList<QRgb>>("colours");
        const QList<int> none{0, 0, 0, 0};
        QTest::newRow("at the stream's size")
            << QSize(176, 144) << QSize(176, 144) << none << false << QList<QPoint>{{3, 70}, {88, 70}, {172, 70}}
            << QList<QRgb>{Green, Red, Blue};
        QTest::newRow("scaled down") << QSize(352, 288) << QSize(176, 144) << none << false
                                     << QList<QPoint>{{2, 70}, {88, 70}, {173, 70}} << QList<QRgb>{Green, Red, Blue};
        QTest::newRow("stretched") << QSize(176, 144) << QSize(300, 100) << none << false
                                   << QList<QPoint>{{5, 50}, {150, 50}, {294, 50}} << QList<QRgb>{Green, Red, Blue};
        QTest::newRow("borders cut off") << QSize(352, 288) << QSize(176, 144) << QList<int>{16, 0, 16, 0} << false
                                         << QList<QPoint>{{2, 70}, {88, 70}, {173, 70}} << QList<QRgb>{Red, Red, Red};
        QTest::newRow("proportions kept") << QSize(176, 144) << QSize(400, 144) << none << true
                                          << QList<QPoint>{{20, 70}, {115, 70}, {200, 70}, {284, 70}, {380, 70}}
                                          << QList<QRgb>{Black, Green, Red, Blue, Black};
        QTest::newRow("nothing left") << QSize(176, 144) << QSize(176, 144) << QList<int>{100, 0, 76, 0} << false
                                      << QList<QPoint>{{3, 70}, {88, 70}} << QList<QRgb>{Black, Black};
    }
    void pipelinePicturesFillTheirPlace() {
        QFETCH(QSize, stream);
        QFETCH(QSize, panelSize);
        QFETCH(QList<int>, borders);
        QFETCH(bool, keepAspect);
        QFETCH(QList<QPoint>, points);
        QFETCH(QList<QRgb>, colours);
        QVERIFY(registerBuiltCodecDriver());
        Panel panel(QImage::Format_RGB32, panelSize);
        QVERIFY(panel.camrel.Init());
        // The panel must be on screen before the first frame is fed, since the pipeline makes
        // pictures for it only while it shows them.
        panel.camrel.show();
        // Set before feeding, because the pipeline builds the picture for the part and the size
        // that the panel asks for at that time.
        panel.camrel.SetBorder(borders[0], borders[1], borders[2], borders[3]);
        panel.camrel.KeepAspect = keepAspect;
        PipelineFeed source(panel.camrel);
        QVERIFY(source.feed(stream.width(), stream.height()));

        const QImage shown = panel.shown();
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QRgb pixel = shown.pixel(points[i]);
            QVERIFY2(looksLike(pixel, colours[i]), qPrintable(QStringLiteral("at %1,%2: %3")
                                                                  .arg(points[i].x())
                                                                  .arg(points[i].y())
                                                                  .arg(pixel, 8, 16, QLatin1Char('0'))));
        }
        // The feed is destroyed before the panel, so the panel must let go of the pipeline first.
        panel.camrel.SetPictureSource(nullptr);
    }

    // Each new picture repaints its own rectangle only, which it covers: the margins are filled once.
    void newPicturesRepaintOnlyThemselves() {
        QVERIFY(registerBuiltCodecDriver());
        Panel panel(QImage::Format_RGB32, QSize(400, 144));
        CountingCamrel& camrel = panel.camrel;
        // With this attribute Qt does not clear the widget before a paint, so whatever the panel
        // leaves unpainted keeps its old pixels. That is why the margins can be filled once and
        // then left alone.
        QVERIFY(camrel.testAttribute(Qt::WA_OpaquePaintEvent));
        QVERIFY(camrel.Init());
        camrel.KeepAspect = true;
        camrel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&camrel));
        PipelineFeed source(camrel);

        // The window's first paint, then the first picture's, which fills the margins too.
        QTRY_VERIFY_WITH_TIMEOUT(camrel.paints > 0, testsupport::tryDeadlineMs());
        // Read again before each picture, so that the wait ends with a paint caused by that
        // picture and the region belongs to it.
        int paintsBefore = camrel.paints;
        QVERIFY(source.feed(176, 144));
        QTRY_VERIFY_WITH_TIMEOUT(camrel.paints > paintsBefore, testsupport::tryDeadlineMs());
        QCOMPARE(camrel.painted, QRegion(camrel.rect()));
        paintsBefore = camrel.paints;
        QVERIFY(source.feed(176, 144));
        QTRY_VERIFY_WITH_TIMEOUT(camrel.paints > paintsBefore, testsupport::tryDeadlineMs());
        // The picture's own place: 176 columns centred in 400 start at 112, and the full height of
        // 144 is used.
        QCOMPARE(camrel.painted, QRegion(112, 0, 176, 144));
        camrel.SetPictureSource(nullptr);
    }

    // A source's announcement is subject to the same conditions as a pushed picture: without a
    // set-up display, or with a palette display, the panel stays black.
    void sourcePicturesNeedADisplay_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("initialised");
        QTest::newRow("not set up") << QImage::Format_RGB32 << false;
        QTest::newRow("palette display") << QImage::Format_Indexed8 << true;
    }
    void sourcePicturesNeedADisplay() {
        QFETCH(QImage::Format, format);
        QFETCH(bool, initialised);
        Panel panel(format);
        if (initialised) {
            QVERIFY(panel.camrel.Init());
        }
        OnePicture source(8, 8, Red);
        panel.camrel.SetPictureSource(&source);
        panel.camrel.NewPictureReady();
        QVERIFY(panel.allOf(Black));
    }

    // UpdateFaceBuffer may be called from a receiving thread while the main thread paints. The
    // repaint itself has to reach the main thread through its event loop, as widgets may be
    // painted only there.
    void picturesFromAnotherThreadRepaintOnTheMainThread() {
        Panel panel(QImage::Format_RGB32, QSize(32, 32));
        CountingCamrel& camrel = panel.camrel;
        QVERIFY(camrel.Init());
        camrel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&camrel));

        const Picture red = filled(16, 16, Red);
        const Picture green = filled(16, 16, Green);
        std::thread receiver([&] {
            for (int i = 0; i < 50; ++i) {
                // The pictures alternate, and the last one, i = 49, is odd and therefore green,
                // the colour expected at the end.
                camrel.UpdateFaceBuffer(i % 2 ? green.data() : red.data(), 16, 16, true);
            }
        });
        // The main thread paints while the pictures arrive.
        for (int i = 0; i < 10; ++i) {
            camrel.grab();
        }
        receiver.join();
        // Read after the grabs and the join. The event loop has not run since the thread began, so
        // the thread's repaint requests are still waiting and will raise the count.
        const int paintsBefore = camrel.paints;

        QTRY_VERIFY_WITH_TIMEOUT(camrel.paints > paintsBefore, testsupport::deadlineMs(5000));
        QCOMPARE(camrel.grab().toImage().pixel(16, 16) | 0xFF000000, Green);
    }

    // A picture is painted as soon as its request reaches the main thread, not a pass of the event loop later.
    void picturesArePaintedWhenTheirRequestArrives() {
        Panel panel(QImage::Format_RGB32, QSize(64, 48));
        CountingCamrel& camrel = panel.camrel;
        QVERIFY(camrel.Init());
        camrel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&camrel));
        QTRY_VERIFY_WITH_TIMEOUT(camrel.paints > 0, testsupport::tryDeadlineMs());
        // Clears out what showing the window left in the queue, so that the next paint can come
        // only from the picture below.
        QCoreApplication::sendPostedEvents();
        const int paintsBefore = camrel.paints;

        Picture picture = filled(64, 48, Green);
        camrel.UpdateFaceBuffer(picture.data(), 64, 48, true);
        // Delivers only the queued calls to the panel and no update requests. A panel that merely
        // scheduled its repaint would not have painted yet, so the count proves that it paints
        // within the call itself.
        QCoreApplication::sendPostedEvents(&camrel, QEvent::MetaCall);
        QCOMPARE(camrel.paints, paintsBefore + 1);
    }

    // Pictures go straight into the surface the window shows, stretched, on the panel's part of it only: the window
    // around the panel and a widget over it keep their own pixels, at any panel size.
    void shownPicturesLeaveWhatCoversThePanel_data() {
        // The picture is 64 x 48 in each row, so the panel sizes cover no scaling, scaling in
        // height alone and scaling both ways, each with and without a widget on top.
        QTest::addColumn<QSize>("panelSize");
        QTest::addColumn<bool>("covered");
        QTest::newRow("picture's size") << QSize(64, 48) << false;
        QTest::newRow("stretched in height") << QSize(64, 37) << false;
        QTest::newRow("stretched both ways") << QSize(150, 100) << false;
        QTest::newRow("covered, picture's size") << QSize(64, 48) << true;
        QTest::newRow("covered, stretched in height") << QSize(64, 37) << true;
        QTest::newRow("covered, stretched both ways") << QSize(150, 100) << true;
    }
    void shownPicturesLeaveWhatCoversThePanel() {
        QFETCH(QSize, panelSize);
        QFETCH(bool, covered);
        const QRgb Yellow = qRgb(255, 255, 0);
        const auto filledWidget = [](QWidget* widget, QRgb colour) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window, colour);
            widget->setPalette(palette);
            widget->setAutoFillBackground(true);
        };
        QStringList messages;
        QWidget window;
        filledWidget(&window, Red);
        // The panel sits at (6, 15), which leaves a red frame of the window visible on all sides:
        // 6 and 4 pixels left and right, 15 and 5 above and below.
        window.resize(panelSize + QSize(10, 20));
        auto* camrel = new CountingCamrel;
        camrel->setParent(&window);
        const QRect panel(QPoint(6, 15), panelSize);
        camrel->setGeometry(panel);
        camrel->SetMessageSink(std::make_unique<RecordingSink>(messages));
        camrel->SetSurfaceFactory(std::make_unique<FakeDisplay>(QImage::Format_RGB32));
        if (covered) {
            // Created after the panel and with the same parent, so it lies above it. It covers
            // window pixels (10, 19) to (19, 28).
            auto* cover = new QWidget(&window);
            filledWidget(cover, Yellow);
            cover->setGeometry(10, 19, 10, 10);
        }
        QVERIFY(camrel->Init());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const int paintsBefore = camrel->paints;
        Picture picture = filled(64, 48, Green);
        camrel->UpdateFaceBuffer(picture.data(), 64, 48, true);
        QTRY_VERIFY_WITH_TIMEOUT(camrel->paints > paintsBefore, testsupport::tryDeadlineMs());
        // Reads the pixels that are on the screen. A grab() of the window would paint everything
        // again and could hide a picture drawn over its surroundings.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        const auto at = [&](QPoint point) { return shown.pixel(point) | 0xFF000000; };
        // Lies under the cover when there is one, while (30, 20) is on the panel and clear of it.
        // The last two points lie one pixel outside opposite corners of the panel and must still
        // show the window's red.
        QCOMPARE(at(QPoint(14, 23)), covered ? Yellow : Green);
        QCOMPARE(at(panel.topLeft()), Green);
        QCOMPARE(at(QPoint(30, 20)), Green);
        QCOMPARE(at(panel.bottomRight()), Green);
        QCOMPARE(at(panel.topLeft() - QPoint(1, 1)), Red);
        QCOMPARE(at(panel.bottomRight() + QPoint(1, 1)), Red);
    }

    // A paint while the source draws its newest picture anew (an expose, a repaint asked earlier) keeps what the
    // panel shows rather than flash black; the next repaint shows the drawn picture.
    void aPictureBeingDrawnKeepsWhatThePanelShows_data() {
        QTest::addColumn<bool>("keepAspect");
        QTest::newRow("filling the panel") << false;
        QTest::newRow("with margins") << true;
    }
    void aPictureBeingDrawnKeepsWhatThePanelShows() {
        QFETCH(bool, keepAspect);
        Panel panel(QImage::Format_RGB32, QSize(64, 48));
        CountingCamrel& camrel = panel.camrel;
        camrel.KeepAspect = keepAspect;
        // Square: with its proportions kept it fills columns 8 to 55, black margins beside it.
        OnePicture source(32, 32, Green);
        camrel.SetPictureSource(&source);
        QVERIFY(camrel.Init());
        camrel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&camrel));
        // Read from the screen, because grab() would itself cause a paint, which would change the
        // counts and could replace the pixels under test.
        const auto shownAt = [&camrel](QPoint point) {
            return camrel.screen()->grabWindow(camrel.winId()).toImage().pixel(point) | 0xFF000000;
        };
        const QRgb margin = keepAspect ? Black : Green;
        int paintsBefore = camrel.paints;
        camrel.NewPictureReady();
        QTRY_VERIFY_WITH_TIMEOUT(camrel.paints > paintsBefore, testsupport::tryDeadlineMs());
        // One picture is taken per paint, neither more nor fewer: the source counts a taken
        // picture as painted before it draws into it again.
        QCOMPARE(source.taken, camrel.paints - paintsBefore);
        QCOMPARE(shownAt(QPoint(32, 24)), Green);
        QCOMPARE(shownAt(QPoint(2, 24)), margin);

        source.beingDrawn = true;
        // Changes the source's pixels while the flag is set. If the panel still drew from the
        // source, blue would show up on the screen.
        source.picture.fill(Blue);
        paintsBefore = camrel.paints;
        // Unlike update(), repaint() paints before it returns, so the count can be checked at
        // once.
        camrel.repaint();
        QCOMPARE(camrel.paints.load(), paintsBefore + 1);
        QCOMPARE(shownAt(QPoint(32, 24)), Green);
        // Near the lower left corner of the square, which covers columns 8 to 55 down to row 47,
        // so the check reaches the picture's edge and not just its middle.
        QCOMPARE(shownAt(QPoint(9, 47)), Green);
        QCOMPARE(shownAt(QPoint(2, 24)), margin);

        source.beingDrawn = false;
        // Once the source has finished, the next announcement brings the blue picture, and with
        // proportions kept the margins are black as before.
        paintsBefore = camrel.paints;
        camrel.NewPictureReady();
        QTRY_VERIFY_WITH_TIMEOUT(camrel.paints > paintsBefore, testsupport::tryDeadlineMs());
        QCOMPARE(shownAt(QPoint(32, 24)), Blue);
        QCOMPARE(shownAt(QPoint(9, 47)), Blue);
        QCOMPARE(shownAt(QPoint(2, 24)), keepAspect ? Black : Blue);
    }
};

// Provides main() with a QApplication; the moc output for the test class follows because the class
// is declared in this source file.
QTEST_MAIN(TestCamrel)
#include "test_camrel.moc"
