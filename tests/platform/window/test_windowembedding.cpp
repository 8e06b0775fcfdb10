// Embedding a top-level window into a window of another process and giving it
// back, on a real X server (the test runs under xvfb-run).

#include "platform/window/windowembedding.h"
#include "support/deadline.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace platform::window;

namespace {

// The limit for each single wait; the QTRY checks go on as soon as their condition holds.
const int timeoutMs = testsupport::deadlineMs(10000);

// Works only on the xcb platform, where Qt offers this interface; initTestCase checks that first.
// The connection belongs to Qt and must not be closed here.
xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// What the X server itself says, not what Qt believes.
std::optional<WindowId> xParentOf(WindowId id) {
    // Waits for the server's answer. No error is collected, so a window that does not exist shows
    // up as a null reply and gives no parent.
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection(), xcb_query_tree(connection(), id), nullptr);
    if (reply == nullptr)
        return std::nullopt;
    const WindowId parent = reply->parent;
    std::free(reply);
    return parent;
}

WindowId rootWindow() {
    // The temporary QWindow lives until the end of this statement, so its window still exists
    // while the server answers. winId() creates it on demand, and any window of the screen can
    // name the root.
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection(), xcb_query_tree(connection(), WindowId(QWindow().winId())), nullptr);
    const WindowId root = reply ? reply->root : 0;
    std::free(reply);
    return root;
}

// The position is relative to the parent, so for an embedded window it is the place inside the
// owner's window. Without a reply the rectangle is empty and matches none of the expected ones.
QRect xGeometryOf(WindowId id) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), id), nullptr);
    const QRect geometry = reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    std::free(reply);
    return geometry;
}

bool isViewable(WindowId id) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), id), nullptr);
    // Viewable means that the window and all its ancestors are mapped; a window shown inside a
    // hidden parent does not count.
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// A window of another process, ended by the test.
class WindowOwner {
public:
    // The process has to print its window's id as a decimal number on its first line. A failed
    // start, a time-out or other text leaves the id at 0, which the tests check before going on.
    WindowOwner() {
        process_.start(QStringLiteral(WINDOW_OWNER), {});
        if (process_.waitForReadyRead(timeoutMs))
            id_ = process_.readLine().trimmed().toUInt();
    }
    // Asks the process to end and forces it only when it does not do so in time.
    ~WindowOwner() {
        process_.terminate();
        if (!process_.waitForFinished(timeoutMs))
            process_.kill();
    }
    WindowId id() const { return id_; }

private:
    QProcess process_;
    WindowId id_ = 0;
};

// The size differs from those the tests set later, so a match there shows that the new size took
// effect. The window asks for no frame, as a window manager's frame would stand between it and the
// root.
std::unique_ptr<QWidget> makeWindow() {
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    window->resize(170, 25);
    window->show();
    return window;
}

} // namespace

class TestWindowEmbedding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void embedsIntoAnotherProcessAndReturns();
    void embeddingAgainMovesToTheNewParent();
    void badIdsAreRefused_data();
    void badIdsAreRefused();
    void ownerReleasesOnDestruction();
};

void TestWindowEmbedding::initTestCase() {
    // When this fails, Qt Test skips the other tests, which would have no X connection to ask.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestWindowEmbedding::embedsIntoAnotherProcessAndReturns() {
    // Declared before the window and the embedding so that it is destroyed after them: when a
    // parent goes, the X server destroys its child windows too.
    WindowOwner owner;
    QVERIFY(owner.id() != 0);
    QVERIFY(windowExists(owner.id()));
    const std::unique_ptr<QWidget> window = makeWindow();
    const WindowId id = windowIdOf(window.get());
    // The window must start out as a child of the root, or the same check after the release would
    // show nothing.
    QTRY_COMPARE_WITH_TIMEOUT(xParentOf(id), std::optional(rootWindow()), timeoutMs);

    WindowEmbedding embedding(window.get());
    QString error;
    QVERIFY2(embedding.embedInto(owner.id(), &error), qPrintable(error));
    QVERIFY(embedding.isEmbedded());
    QCOMPARE(embedding.parentId(), owner.id());
    embedding.place(0, 0, 281, 25);
    // The checks above read the embedding's own state at once; the server's view may follow later,
    // so it is polled.
    QTRY_COMPARE_WITH_TIMEOUT(xParentOf(id), std::optional(owner.id()), timeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(xGeometryOf(id), QRect(0, 0, 281, 25), timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(isViewable(id), timeoutMs);

    embedding.place(12, 34, 200, 150);
    QTRY_COMPARE_WITH_TIMEOUT(xGeometryOf(id), QRect(12, 34, 200, 150), timeoutMs);

    embedding.release();
    QVERIFY(!embedding.isEmbedded());
    QTRY_COMPARE_WITH_TIMEOUT(xParentOf(id), std::optional(rootWindow()), timeoutMs);
    // Not polled: once the window is back under the root it must already be shown.
    QVERIFY(isViewable(id));
}

void TestWindowEmbedding::embeddingAgainMovesToTheNewParent() {
    WindowOwner first;
    WindowOwner second;
    QVERIFY(first.id() != 0 && second.id() != 0);
    const std::unique_ptr<QWidget> window = makeWindow();
    const WindowId id = windowIdOf(window.get());

    WindowEmbedding embedding(window.get());
    QString error;
    QVERIFY2(embedding.embedInto(first.id(), &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(xParentOf(id), std::optional(first.id()), timeoutMs);
    // Called without a release in between, so the move goes straight from one parent to the other.
    QVERIFY2(embedding.embedInto(second.id(), &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(xParentOf(id), std::optional(second.id()), timeoutMs);
    embedding.release();
    // The release leads to the root, not back to the first parent.
    QTRY_COMPARE_WITH_TIMEOUT(xParentOf(id), std::optional(rootWindow()), timeoutMs);
}

void TestWindowEmbedding::badIdsAreRefused_data() {
    QTest::addColumn<WindowId>("parentId");
    QTest::newRow("zero") << WindowId(0);
    QTest::newRow("never made") << WindowId(0x7ffffff0);
    QWindow gone;
    gone.create();
    // Read before destroy(), because winId() on a window without a native one would create a new
    // one.
    const WindowId goneId = WindowId(gone.winId());
    gone.destroy();
    QTest::newRow("destroyed") << goneId;
}

void TestWindowEmbedding::badIdsAreRefused() {
    QFETCH(WindowId, parentId);
    const std::unique_ptr<QWidget> window = makeWindow();
    const WindowId id = windowIdOf(window.get());
    WindowEmbedding embedding(window.get());
    QString error;
    QVERIFY(!embedding.embedInto(parentId, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!embedding.isEmbedded());
    // A refusal must leave the window where it was, so the server is asked once, without waiting
    // for a change.
    QCOMPARE(xParentOf(id), std::optional(rootWindow()));
}

void TestWindowEmbedding::ownerReleasesOnDestruction() {
    WindowOwner owner;
    QVERIFY(owner.id() != 0);
    const std::unique_ptr<QWidget> window = makeWindow();
    const WindowId id = windowIdOf(window.get());
    {
        // The inner block ends the embedding while both the widget and the owner's window still
        // exist, so only its destructor can have brought the window back.
        WindowEmbedding embedding(window.get());
        QString error;
        QVERIFY2(embedding.embedInto(owner.id(), &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(xParentOf(id), std::optional(owner.id()), timeoutMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(xParentOf(id), std::optional(rootWindow()), timeoutMs);
    // The widget outlives the embedding and still works as a window of its own.
    window->resize(90, 40);
    // Only the size is compared; the test makes no demand on where the window lands after its
    // return.
    QTRY_COMPARE_WITH_TIMEOUT(xGeometryOf(id).size(), QSize(90, 40), timeoutMs);
}

QTEST_MAIN(TestWindowEmbedding)
#include "test_windowembedding.moc"
