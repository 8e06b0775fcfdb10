/*
 * Checks a label panel that shows a name with value lines below it: how it sizes itself, reacts to
 * the mouse and paints its selection. Expected sizes are computed from the panel's own font, so
 * they hold on machines with different fonts. Mouse tests send press, move and release straight to
 * the widget in that order, since a move shifts the panel only between a press and a release.
 * Painting is checked through a grabbed picture and a count of paint events.
 */
#include "imaging/paintpanel/paintpanel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QTest>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // It only watches: returning false lets the panel handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Bypasses the window system and delivers the event before returning, so results can be checked at
// once. The button is the one that caused the event, NoButton for a move, while held lists those
// down afterwards; a release therefore leaves its own button out.
void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Gives the size of the texts without margins: the widest text by the number of texts times the
// font height. The tests add QSize(6, 6) for the default margins, 3 on each side.
QSize textBlock(const TPaintPanel& panel, const QStringList& texts) {
    const QFontMetrics metrics(panel.font());
    int width = 0;
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    return {width, int(texts.size()) * metrics.height()};
}

} // namespace

class TestPaintPanel : public QObject {
    Q_OBJECT
private slots:
    void newPanelFitsItsDefaultName() {
        TPaintPanel panel;
        QCOMPARE(panel.MainName(), QStringLiteral("Vantrell"));
        // A new panel is a single pixel until something makes it adjust its size, so callers that
        // add no line must call ReAdjustSize themselves.
        QCOMPARE(panel.size(), QSize(1, 1));
        panel.ReAdjustSize();
        QCOMPARE(panel.size(), textBlock(panel, {QStringLiteral("Vantrell")}) + QSize(6, 6));
    }

    // The third column lists the texts that count for the size. The name is among them in each
    // row, and the value lines only while they are shown.
    void sizeFollowsLinesWhileShown_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<QStringList>("sized");
        const QString wide = QStringLiteral("Perimeter : 120000.00 um");
        QTest::newRow("wide line widens") << QStringList{wide} << true << QStringList{"Vantrell", wide};
        QTest::newRow("narrow lines add height") << QStringList{"a", "b"} << true << QStringList{"Vantrell", "a", "b"};
        QTest::newRow("hidden lines ignored") << QStringList{wide, wide} << false << QStringList{"Vantrell"};
    }
    void sizeFollowsLinesWhileShown() {
        QFETCH(QStringList, lines);
        QFETCH(bool, showAll);
        QFETCH(QStringList, sized);
        TPaintPanel panel;
        panel.SetF_ShowAll(showAll);
        // Add returns the index of the new line, which is the number Modify expects.
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(panel.Add(lines[i]), i);
        // Folded lines are left out of the size but are still stored and counted.
        QCOMPARE(panel.GetStrCount(), lines.size());
        QCOMPARE(panel.size(), textBlock(panel, sized) + QSize(6, 6));
    }

    void showingLinesAgainGrowsThePanel() {
        TPaintPanel panel;
        panel.Add(QStringLiteral("Length : 10.00 um"));
        panel.SetF_ShowAll(false);
        const QSize folded = panel.size();
        panel.SetF_ShowAll(true);
        // Compares with the folded size first, so the test shows real growth and not just a size
        // that was never reduced.
        QVERIFY(panel.height() > folded.height());
        QCOMPARE(panel.size(), textBlock(panel, {"Vantrell", "Length : 10.00 um"}) + QSize(6, 6));
    }

    // With two lines the valid indexes are 0 and 1. Both -1 and 2, one step outside at either end,
    // are ignored without changing text or size, while 1 replaces the text and widens the panel.
    void modifyOutsideTheLinesChangesNothing_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("-1") << -1 << QStringList{"Length :", "Width :"};
        QTest::newRow("count") << 2 << QStringList{"Length :", "Width :"};
        QTest::newRow("last") << 1 << QStringList{"Length :", "Width : 10.00 um with a long tail"};
    }
    void modifyOutsideTheLinesChangesNothing() {
        QFETCH(int, index);
        QFETCH(QStringList, after);
        TPaintPanel panel;
        panel.Add(QStringLiteral("Length :"));
        panel.Add(QStringLiteral("Width :"));
        panel.Modify(index, QStringLiteral("Width : 10.00 um with a long tail"));
        QCOMPARE(panel.Lines(), after);
        QCOMPARE(panel.size(), textBlock(panel, QStringList{"Vantrell"} + after) + QSize(6, 6));
    }

    // The left margin starts at 3, so the width changes by the new value minus 3: 0 gives -3 and
    // 10 gives +7. Zero is a valid margin, and a negative one leaves the old value in place.
    void marginsIgnoreNegativeValues_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("widthChange");
        QTest::newRow("negative ignored") << -1 << 0;
        QTest::newRow("zero shrinks by 3") << 0 << -3;
        QTest::newRow("ten grows by 7") << 10 << 7;
    }
    void marginsIgnoreNegativeValues() {
        QFETCH(int, left);
        QFETCH(int, widthChange);
        TPaintPanel panel;
        panel.ReAdjustSize();
        const int before = panel.width();
        panel.SetF_Margin_Left(left);
        QCOMPARE(panel.width(), before + widthChange);
        QCOMPARE(panel.Margin_Left(), left < 0 ? 3 : left);
    }

    // The move goes from (5, 6) to (12, 4) inside the panel, a shift of (7, -2), which takes it
    // from (40, 30) to (47, 28). A left press starts a drag whether or not the panel is selected,
    // but reports only an unselected one. The right button does neither.
    void pressRaisesSelectionAndStartsADrag_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("events");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("left on unselected") << Qt::LeftButton << false << 1 << QPoint(40 + 7, 30 - 2);
        QTest::newRow("left on selected") << Qt::LeftButton << true << 0 << QPoint(40 + 7, 30 - 2);
        QTest::newRow("right") << Qt::RightButton << false << 0 << QPoint(40, 30);
    }
    void pressRaisesSelectionAndStartsADrag() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, selected);
        QFETCH(int, events);
        QFETCH(QPoint, moved);
        QWidget host;
        host.resize(300, 200);
        auto* panel = new TPaintPanel(&host);
        panel->Add(QStringLiteral("Length : 10.00 um"));
        panel->move(40, 30);
        panel->SetF_Selected(selected);
        QList<TPaintPanel*> senders;
        panel->OnSelectedEvent = [&](TPaintPanel* sender) { senders << sender; };
        host.show();

        sendMouse(panel, QEvent::MouseButtonPress, button, button, {5, 6});
        QCOMPARE(senders.size(), events);
        if (events)
            QCOMPARE(senders.first(), panel);
        // A press only reports the wish to be selected. The panel leaves its own state alone, and
        // whoever handles OnSelectedEvent decides.
        QCOMPARE(panel->Selected(), selected);
        sendMouse(panel, QEvent::MouseMove, Qt::NoButton, button, {12, 4});
        QCOMPARE(panel->pos(), moved);
        sendMouse(panel, QEvent::MouseButtonRelease, button, Qt::NoButton, {12, 4});
        QVERIFY(!panel->Dragging());
    }

    // The right button is released while the left one is still held, and the drag ends all the
    // same. A later move must then leave the panel where it is.
    void anyReleaseEndsADrag() {
        QWidget host;
        auto* panel = new TPaintPanel(&host);
        panel->ReAdjustSize();
        host.show();
        sendMouse(panel, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {2, 2});
        QVERIFY(panel->Dragging());
        sendMouse(panel, QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, {2, 2});
        QVERIFY(!panel->Dragging());
        const QPoint at = panel->pos();
        sendMouse(panel, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {20, 20});
        QCOMPARE(panel->pos(), at);
    }

    // The unselected frame is one pixel wide, so (1, 1) is already white. The selected one is two
    // wide, so (1, 1) is still blue and white begins at (2, 2).
    void frameShowsTheSelection_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QPoint>("framePixel");
        QTest::addColumn<QColor>("frameColour");
        QTest::addColumn<QPoint>("insidePixel");
        QTest::newRow("grey one pixel") << false << QPoint(0, 0) << QColor(128, 128, 128) << QPoint(1, 1);
        QTest::newRow("blue two pixels") << true << QPoint(1, 1) << QColor(0, 0, 255) << QPoint(2, 2);
    }
    void frameShowsTheSelection() {
        QFETCH(bool, selected);
        QFETCH(QPoint, framePixel);
        QFETCH(QColor, frameColour);
        QFETCH(QPoint, insidePixel);
        TPaintPanel panel;
        panel.SetF_MainName(QStringLiteral("L1"));
        panel.SetF_Selected(selected);
        // Grabbing renders the panel into a picture without showing a window.
        const QImage picture = panel.grab().toImage();
        QCOMPARE(picture.pixelColor(framePixel), frameColour);
        // The last pixel at the lower right proves that the frame closes at the far edges too.
        QCOMPARE(picture.pixelColor(panel.width() - 1, panel.height() - 1), frameColour);
        QCOMPARE(picture.pixelColor(insidePixel), QColor(Qt::white));
    }

    // A new panel is unselected, so setting false is no change and must not paint. Each count is
    // read without returning to the event loop, so a real change has to repaint within the setter.
    void selectionRepaintsOnlyOnChange() {
        QWidget host;
        auto* panel = new TPaintPanel(&host);
        panel->ReAdjustSize();
        host.show();
        // Waiting lets the paints of the first showing pass before counting starts.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        PaintCounter counter;
        panel->installEventFilter(&counter);
        panel->SetF_Selected(false);
        QCOMPARE(counter.paints, 0);
        panel->SetF_Selected(true);
        QCOMPARE(counter.paints, 1);
        panel->SetF_Selected(true);
        QCOMPARE(counter.paints, 1);
    }
};

QTEST_MAIN(TestPaintPanel)
#include "test_paintpanel.moc"
