// The splash, the wait box and the notice form on the offscreen platform:
// their texts, animations, fades (by the opacity values they take) and timers.

#include "mosaiq/app/aboutsoft.h"
#include "mosaiq/app/frameanimation.h"
#include "mosaiq/app/topform.h"
#include "mosaiq/app/waitform.h"
#include "mosaiq/texts/texttable.h"
#include "support/deadline.h"

#include <QFontDatabase>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace mosaiq;

namespace {

// Builds the three start-up windows directly and checks what they report while being shown,
// clicked and closed. Signal spies record opacity and frame values, which Values unpacks and Steps
// predicts, so a fade is compared value by value instead of by elapsed time. Fades and animations
// that run on timers are awaited with a deadline, while the splash's closing fade is checked as
// soon as the call returns. BrandedTable supplies texts that give away their own index, which
// shows which table entry a label or caption took.
const int TimeoutMs = testsupport::deadlineMs(10000);

// Takes the first argument of every recorded emission, in the order emitted, so it suits signals
// whose first argument converts to an int.
QList<int> Values(const QSignalSpy& spy) {
    QList<int> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.at(0).toInt());
    return values;
}

// Both ends are included when the step lands on them: Steps(255, 7, -8) gives 255, 247, ... 15, 7,
// which is 32 values. The step must not be zero, or a loop that starts would never end.
QList<int> Steps(int from, int to, int step) {
    QList<int> values;
    for (int value = from; step > 0 ? value <= to : value >= to; value += step)
        values.append(value);
    return values;
}

// A table whose first count entries carry a marker, as a branding file gives them.
TTextTable BrandedTable(int count) {
    QStringList records;
    // Numbering starts at zero, so a test that reads entry n needs a count of at least n + 1.
    for (int index = 0; index < count; ++index)
        records.append(QStringLiteral("品牌%1").arg(index));
    TTextTable table;
    table.ApplyBranding(134, records);
    return table;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the test
// of the same name. Forms are local to each test, so no timer or opacity carries over.
class TestStartupForms : public QObject {
    Q_OBJECT
private slots:
    void splashShowsTheBrandingTextsAndPicture() {
        // Five records end at index 4, just enough for the two labels checked below.
        const TTextTable texts = BrandedTable(5);
        QImage picture(600, 256, QImage::Format_RGB32);
        picture.fill(QColor(10, 120, 200));
        TAboutsoft splash(texts, picture);
        // The form is 34 pixels taller than the 256-pixel picture.
        QCOMPARE(splash.size(), QSize(600, 290));
        QCOMPARE(splash.NoticeLabel->text(), QStringLiteral("品牌3"));
        QCOMPARE(splash.InfoLabel->text(), QStringLiteral("品牌4"));
        // The last pixel of the last row exists only if the label's pixmap kept the full 600 by
        // 256 size.
        QCOMPARE(splash.Image1->pixmap().toImage().pixelColor(599, 255), QColor(10, 120, 200));
    }

    void formsTakeTheTablesCharset_data() {
        QTest::addColumn<int>("charset");
        QTest::addColumn<int>("script");
        // A script of -1 means that no extra family is expected for this charset.
        QTest::newRow("default") << 1 << -1;
        QTest::newRow("GB2312") << 134 << int(QFontDatabase::SimplifiedChinese);
        QTest::newRow("Big5") << 136 << int(QFontDatabase::TraditionalChinese);
        QTest::newRow("Russian") << 204 << int(QFontDatabase::Cyrillic);
    }
    void formsTakeTheTablesCharset() {
        QFETCH(int, charset);
        QFETCH(int, script);
        TTextTable texts;
        texts.ApplyBranding(charset, {});
        TAboutsoft splash(texts, QImage(600, 256, QImage::Format_RGB32));
        TWaitForm wait(texts);
        // An untouched widget gives the font the forms would have without any charset handling.
        const QFont plain = QWidget().font();
        const QStringList covering =
            script < 0 ? QStringList() : QFontDatabase::families(QFontDatabase::WritingSystem(script));
        for (QWidget* form : {static_cast<QWidget*>(&splash), static_cast<QWidget*>(&wait)}) {
            // The form's own family first, then one that covers the set's script, where the system has one.
            QCOMPARE(form->font().family(), plain.family());
            if (covering.isEmpty())
                QCOMPARE(form->font().families(), plain.families());
            else
                QCOMPARE(form->font().families().constLast(), covering.constFirst());
        }
    }

    void splashIsOpaqueWhenShownAndFadesOutOnlyWhenTheStartUpClosesIt() {
        const TTextTable texts;
        TAboutsoft splash(texts, QImage(600, 256, QImage::Format_RGB32));
        QSignalSpy opacity(&splash, &TAboutsoft::OpacityChanged);
        splash.show();
        // Showing reports full opacity once, before any event loop runs, so there is no fade in.
        QCOMPARE(Values(opacity), QList<int>{255});
        QVERIFY(splash.SearchAnimation->Active());

        QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(300, 100));
        // close() returns false when the widget refuses the close event; the click before it must
        // leave the splash up as well.
        QVERIFY(!splash.close());
        QVERIFY(splash.isVisible());
        QCOMPARE(opacity.count(), 1);

        opacity.clear();
        splash.CloseSplash();
        QVERIFY(!splash.isVisible());
        // The fade is complete when CloseSplash returns, since nothing here waits for it. The last
        // value is 7 because another step of 8 would fall below zero.
        QCOMPARE(Values(opacity), Steps(255, 7, -8));
        QVERIFY(!splash.SearchAnimation->Active());
    }

    void waitBoxCaptionComesFromTheTable() {
        // One more than the index, so that the caption's own entry is included; the expected
        // marker shows that index to be 34.
        const TTextTable branded = BrandedTable(TTextTable::WaitCaption + 1);
        QCOMPARE(TWaitForm(branded).windowTitle(), QStringLiteral("品牌34"));
        const TTextTable builtIn;
        QCOMPARE(TWaitForm(builtIn).windowTitle(), QStringLiteral("正在连接远程服务端，请稍候...."));
    }

    void waitBoxAnimatesFramesZeroToTwentyWhileShown() {
        const TTextTable texts;
        TWaitForm wait(texts);
        QCOMPARE(wait.size(), QSize(512, 83));
        QVERIFY(!wait.Animate1->Active());

        QSignalSpy frames(wait.Animate1, &TFrameAnimation::FrameChanged);
        wait.show();
        QVERIFY(wait.Animate1->Active());
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 22, TimeoutMs);
        // The first signal carries 1, as starting on frame 0 is not signalled. Twenty frames, the
        // wrap to 0 and the next 1 make 22; later frames may already have been recorded, so the
        // rest is cut off.
        QCOMPARE(Values(frames).mid(0, 22), (Steps(1, 20, 1) + QList<int>{0, 1}));

        // Closing on frame 0 would make a kept frame look the same as a reset one.
        QTRY_VERIFY_WITH_TIMEOUT(wait.Animate1->Frame() != 0, TimeoutMs);
        wait.close();
        QVERIFY(!wait.Animate1->Active());
        // Closed it keeps its frame; shown again it starts from the first.
        QVERIFY(wait.Animate1->Frame() != 0);
        wait.show();
        QCOMPARE(wait.Animate1->Frame(), 0);
    }

    void noticeStartsHiddenAndClear() {
        TTopForm notice;
        QVERIFY(!notice.isVisible());
        QCOMPARE(notice.size(), QSize(480, 308));
        QCOMPARE(notice.BlendTimer->interval(), 10);
        QCOMPARE(notice.AutoCloseTimer->interval(), 5000);
        QVERIFY(!notice.BlendTimer->isActive());
        QVERIFY(!notice.AutoCloseTimer->isActive());
    }

    void noticeFadesInClosesAfterFiveSecondsAndFadesOut() {
        TTopForm notice;
        QSignalSpy opacity(&notice, &TTopForm::OpacityChanged);
        notice.show();
        QVERIFY(notice.BlendTimer->isActive());
        // The first opacity value comes from a timer tick, not from show() itself.
        QVERIFY(opacity.isEmpty());
        // The closing timer starts only once the fade in has ended, so it marks that all 128
        // values are in.
        QTRY_VERIFY_WITH_TIMEOUT(notice.AutoCloseTimer->isActive(), TimeoutMs);
        QVERIFY(!notice.BlendTimer->isActive());
        QCOMPARE(Values(opacity), Steps(0, 254, 2));
        QVERIFY(notice.AutoCloseTimer->remainingTime() > 0);
        QCOMPARE(notice.AutoCloseTimer->interval(), TTopForm::AutoCloseMs);

        // The five seconds have been checked; let them pass at once.
        opacity.clear();
        // Starting with 0 also replaces the timer's interval, so the interval has to be compared
        // before this.
        notice.AutoCloseTimer->start(0);
        QTRY_VERIFY_WITH_TIMEOUT(!notice.isVisible(), TimeoutMs);
        // The way out begins at 255 and takes the odd values down to 1, whereas the way in took
        // the even ones.
        QCOMPARE(Values(opacity), Steps(255, 1, -2));
        QVERIFY(!notice.AutoCloseTimer->isActive());
    }

    void noticeCloseButton_data() {
        QTest::addColumn<int>("pressButton");
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<bool>("pressedAfterPress");
        QTest::addColumn<bool>("closed");

        const TTopForm notice;
        const TTopForm::TCloseSpot spot = notice.CloseSpot();
        const QPoint inside(spot.Left + 2, spot.Top + 2);
        const QPoint alsoInside(spot.Right - 1, spot.Bottom - 1);
        const QPoint outside(spot.Left - 20, spot.Bottom + 20);
        // Only x lies on the boundary here, so this row shows that the left edge itself does not
        // count as inside.
        const QPoint onLeftEdge(spot.Left, spot.Top + 3);
        QTest::newRow("pressed and released inside") << int(Qt::LeftButton) << inside << alsoInside << true << true;
        QTest::newRow("released outside") << int(Qt::LeftButton) << inside << outside << true << false;
        QTest::newRow("pressed outside, released inside") << int(Qt::LeftButton) << outside << inside << false << false;
        QTest::newRow("pressed on the edge") << int(Qt::LeftButton) << onLeftEdge << inside << false << false;
        QTest::newRow("right button") << int(Qt::RightButton) << inside << inside << false << false;
    }

    void noticeCloseButton() {
        QFETCH(int, pressButton);
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, releaseAt);
        QFETCH(bool, pressedAfterPress);
        QFETCH(bool, closed);
        TTopForm notice;
        notice.show();
        const auto button = static_cast<Qt::MouseButton>(pressButton);
        // Sized by the button image instead of the spot's right and bottom, so the copied area can
        // equal the image exactly.
        const QRect spot(notice.CloseSpot().Left, notice.CloseSpot().Top, notice.TopImageList.at(0).width(),
                         notice.TopImageList.at(0).height());

        QTest::mousePress(notice.MainImage, button, {}, pressAt);
        QCOMPARE(notice.Pressed(), pressedAfterPress ? 1 : 0);
        // Image 1 is the pressed look and image 0 the released one; a press that does not count
        // must leave image 0 drawn.
        QCOMPARE(notice.Picture().copy(spot), notice.TopImageList.at(pressedAfterPress ? 1 : 0));

        QTest::mouseRelease(notice.MainImage, button, {}, releaseAt);
        QCOMPARE(notice.Pressed(), 0);
        QCOMPARE(notice.Picture().copy(spot), notice.TopImageList.at(0));
        // Read straight after the release, so a close by the button must not depend on a timed
        // fade.
        QCOMPARE(notice.isVisible(), !closed);
    }
};

// Creates the QApplication that widgets require. The include after it brings in the meta-object
// code, needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestStartupForms)
#include "test_startupforms.moc"
