/*
 * Tests how TBitmapHolder tells its registered TLinkChange objects about a new picture, and how
 * TPaneles paints its own or the holder's picture as tiles under a frame. The link tests count
 * registrations and calls, and destroy holder and panel in either order, since each refers to the
 * other. The painting tests render a panel into an image with grab, which needs no visible window,
 * and compare single pixels. Pictures passed by pointer are local variables that stay alive while
 * they are in use.
 */
#include "desktop/ui/bitmapholder.h"
#include "desktop/ui/paneles.h"

#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// A picture whose pixel (x, y) tells where it came from.
QImage coordinatePicture(int width, int height, int blue) {
    // Red holds x and green holds y, so one grabbed pixel shows which tile pixel was painted
    // there. This works up to 256 pixels a side, because a colour channel has 8 bits.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x, y, blue));
    return picture;
}

QImage solidPicture(int width, int height, QColor color) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

} // namespace

class TestPaneles : public QObject {
    Q_OBJECT
private slots:
    // SetBitmap runs through the whole list of links twice, in order of registration, rather than
    // calling each link twice in a row. ChangeBitmap edits the picture in place through the
    // function given and makes one round.
    void setBitmapNotifiesTwiceOtherChangesOnce() {
        TBitmapHolder holder;
        QStringList heard;
        TLinkChange first, second;
        first.OnChange = [&](QObject* sender) {
            QCOMPARE(sender, &holder);
            heard << "first";
        };
        second.OnChange = [&](QObject*) { heard << "second"; };
        holder.RegisterChanges(&first);
        holder.RegisterChanges(&second);

        const QImage picture = solidPicture(4, 4, Qt::red);
        holder.SetBitmap(&picture);
        QCOMPARE(heard, QStringList({"first", "second", "first", "second"}));

        heard.clear();
        holder.ChangeBitmap([](QImage& bitmap) { bitmap.fill(Qt::green); });
        QCOMPARE(heard, QStringList({"first", "second"}));
        QCOMPARE(holder.GetBitmap().pixel(0, 0), qRgb(0, 255, 0));
    }

    // A link belongs to one holder at a time and points back to it through Holder. Registering it
    // again with the same holder adds no second entry, so one change gives one call.
    void linkIsRegisteredOnce() {
        TBitmapHolder holder, other;
        int heard = 0;
        TLinkChange link;
        link.OnChange = [&](QObject*) { ++heard; };
        holder.RegisterChanges(&link);
        holder.RegisterChanges(&link);
        QCOMPARE(holder.LinkCount(), 1);
        holder.Change();
        QCOMPARE(heard, 1);

        // Registering with another holder takes the link off the first one.
        other.RegisterChanges(&link);
        QCOMPARE(holder.LinkCount(), 0);
        QCOMPARE(other.LinkCount(), 1);
        QCOMPARE(link.Holder, &other);

        other.UnRegisterChanges(&link);
        // Removing a link that is no longer registered does nothing.
        other.UnRegisterChanges(&link);
        QCOMPARE(other.LinkCount(), 0);
        QVERIFY(link.Holder == nullptr);
    }

    void destroyedPanelLeavesNoLinkBehind() {
        TBitmapHolder holder;
        auto panel = std::make_unique<TPaneles>();
        panel->SetBitmapHolder(&holder);
        // Giving none twice registers again each time in the naive order of calls.
        panel->SetBitmap(nullptr);
        panel->SetBitmap(nullptr);
        QCOMPARE(holder.LinkCount(), 1);
        // The panel goes before the holder here. A single entry left in the holder's list would
        // point into freed memory at the next change.
        panel.reset();
        QCOMPARE(holder.LinkCount(), 0);
        const QImage picture = solidPicture(2, 2, Qt::blue);
        holder.SetBitmap(&picture); // would call the freed link
    }

    // While the panel has a bitmap object of its own, it is off the holder's list. What counts is
    // the pointer, not the picture's content; giving nullptr puts the link back, as long as a
    // holder is set.
    void ownBitmapObjectSwitchesNotificationsOff() {
        TBitmapHolder holder;
        TPaneles panel;
        panel.SetBitmapHolder(&holder);
        QCOMPARE(holder.LinkCount(), 1);
        const QImage empty;
        panel.SetBitmap(&empty); // an object, even an empty one
        QCOMPARE(holder.LinkCount(), 0);
        panel.SetBitmap(nullptr);
        QCOMPARE(holder.LinkCount(), 1);
        panel.SetBitmapHolder(nullptr);
        QCOMPARE(holder.LinkCount(), 0);
    }

    // The reverse order of destruction: the holder goes first and must clear the pointers that the
    // separate link and the panel keep to it. The panel then paints its plain colour again instead
    // of reaching for the lost picture.
    void destroyingHolderClearsPanelsAndLinks() {
        auto holder = std::make_unique<TBitmapHolder>();
        TLinkChange link;
        holder->RegisterChanges(&link);
        TPaneles panel;
        panel.SetBevelOuter(bvNone);
        panel.resize(20, 20);
        panel.SetColor(QColor(10, 20, 30));
        panel.SetBitmapHolder(holder.get());
        const QImage picture = solidPicture(5, 5, Qt::yellow);
        holder->SetBitmap(&picture);
        QCOMPARE(panel.grab().toImage().pixel(10, 10), qRgb(255, 255, 0));

        holder.reset();
        QVERIFY(link.Holder == nullptr);
        QVERIFY(panel.GetBitmapHolder() == nullptr);
        QCOMPARE(panel.grab().toImage().pixel(10, 10), qRgb(10, 20, 30));
    }

    void tilesCoverTheClientArea_data() {
        QTest::addColumn<bool>("ownBitmap");
        QTest::addColumn<bool>("holderBitmap");
        QTest::newRow("own") << true << false;
        QTest::newRow("holder") << false << true;
        QTest::newRow("own wins over holder") << true << true;
    }
    void tilesCoverTheClientArea() {
        QFETCH(bool, ownBitmap);
        QFETCH(bool, holderBitmap);
        TBitmapHolder holder;
        TPaneles panel;
        panel.SetBevelOuter(bvNone);
        // The panel is no multiple of the 40 x 30 tile: 100 = 2 * 40 + 20 and 70 = 2 * 30 + 10, so
        // the last column and row of tiles are cut. Pixel (90, 65), for example, must show tile
        // pixel (10, 5).
        panel.resize(100, 70);
        const QImage tile = coordinatePicture(40, 30, 100);
        const QImage other = solidPicture(7, 7, Qt::magenta);
        if (holderBitmap) {
            // When both pictures are given, the holder gets a magenta one, so any pixel taken from
            // it fails the comparison below.
            holder.SetBitmap(ownBitmap ? &other : &tile);
            panel.SetBitmapHolder(&holder);
        }
        if (ownBitmap)
            panel.SetBitmap(&tile);

        const QImage shown = panel.grab().toImage();
        // Makes sure that one image pixel is one widget pixel before single pixels are compared.
        QCOMPARE(shown.size(), QSize(100, 70));
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 100; ++x)
                if (shown.pixel(x, y) != qRgb(x % 40, y % 30, 100))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not from the tile").arg(x).arg(y)));
    }

    void frameAndColourWithoutPicture_data() {
        // The bevel is passed as an int and cast back in the test, so the column needs no
        // meta-type for TBevelCut.
        QTest::addColumn<int>("outer");
        QTest::addColumn<bool>("highlightTopLeft");
        QTest::newRow("raised") << int(bvRaised) << true;
        QTest::newRow("lowered") << int(bvLowered) << false;
    }
    void frameAndColourWithoutPicture() {
        QFETCH(int, outer);
        QFETCH(bool, highlightTopLeft);
        TPaneles panel;
        panel.SetBevelOuter(TBevelCut(outer));
        panel.SetBorderWidth(2);
        panel.SetColor(QColor(200, 100, 50));
        panel.resize(30, 20);
        const QImage shown = panel.grab().toImage();
        const QRgb light = panel.palette().color(QPalette::Light).rgb();
        const QRgb dark = panel.palette().color(QPalette::Dark).rgb();
        const QRgb topLeft = highlightTopLeft ? light : dark;
        const QRgb bottomRight = highlightTopLeft ? dark : light;
        QCOMPARE(shown.pixel(0, 0), topLeft);
        QCOMPARE(shown.pixel(0, 10), topLeft);
        QCOMPARE(shown.pixel(15, 0), topLeft);
        // The top right and bottom left corners belong to the bottom and right edges, so those
        // lines win where the edges meet.
        QCOMPARE(shown.pixel(29, 0), bottomRight);
        QCOMPARE(shown.pixel(29, 10), bottomRight);
        QCOMPARE(shown.pixel(0, 19), bottomRight);
        // The bevel is one pixel wide. The border width of 2 adds no line of its own; that area is
        // filled with the panel's colour.
        QCOMPARE(shown.pixel(1, 1), qRgb(200, 100, 50));
        QCOMPARE(shown.pixel(15, 10), qRgb(200, 100, 50));
    }

    // Leaves the bevel at its default, which is raised: light at the top left and dark at the
    // bottom right, even where tiles lie beneath.
    void frameIsDrawnOverThePicture() {
        TPaneles panel;
        panel.resize(30, 20);
        const QImage tile = solidPicture(8, 8, Qt::blue);
        panel.SetBitmap(&tile);
        const QImage shown = panel.grab().toImage();
        QCOMPARE(shown.pixel(0, 0), panel.palette().color(QPalette::Light).rgb());
        QCOMPARE(shown.pixel(29, 19), panel.palette().color(QPalette::Dark).rgb());
        QCOMPARE(shown.pixel(15, 10), qRgb(0, 0, 255));
    }

    void stretchLeavesOutLastColumnAndRow() {
        TBitmapHolder holder;
        QImage picture = solidPicture(3, 3, Qt::red);
        // Paints the last column and the last row blue, leaving 2 x 2 red pixels. If StretchOn
        // used the full 3 x 3 picture, blue would appear at the right and bottom of the target.
        for (int i = 0; i < 3; ++i) {
            picture.setPixel(2, i, qRgb(0, 0, 255));
            picture.setPixel(i, 2, qRgb(0, 0, 255));
        }
        holder.SetBitmap(&picture);
        QImage target(40, 20, QImage::Format_RGB32);
        // White appears nowhere in the picture, so a target pixel that StretchOn misses is noticed
        // as well.
        target.fill(Qt::white);
        {
            // The inner block ends the painter before the target's pixels are read.
            QPainter painter(&target);
            holder.StretchOn(QRect(QPoint(0, 0), QSize(40, 20)), painter);
        }
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                QCOMPARE(target.pixel(x, y), qRgb(255, 0, 0));
    }
};

QTEST_MAIN(TestPaneles)
#include "test_paneles.moc"
