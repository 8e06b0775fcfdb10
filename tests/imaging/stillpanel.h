#pragma once

#include "imaging/dsvideo/tdsvideo.h"
#include "support/capture/scripteddevice.h"
#include "support/deadline.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

// A measuring panel bound to a scripted device instead of a listed one.
class ScriptedPanel : public TDSVideo {
public:
    explicit ScriptedPanel(ScriptedDevice::Script script) : m_script(std::move(script)) {}
    std::unique_ptr<platform::capture::CaptureDevice> Link_VideoCapDevice(int) override {
        return std::make_unique<ScriptedDevice>(m_script);
    }

private:
    ScriptedDevice::Script m_script;
};

// A measuring panel on a still picture of one colour, played by the file
// source as the only capture device, with its frame thread running. Open it
// with open() inside a test (QVERIFY(panel.open())); it gives up after the
// deadline instead of waiting for ever.
class StillPanel {
public:
    static inline const int FrameDeadlineMs = testsupport::deadlineMs(10000);

    explicit StillPanel(QSize size = {160, 120}, QColor fill = QColor(40, 50, 60)) : m_size(size), m_fill(fill) {}

    // source: a locator to play instead of the still picture.
    bool open(const QString& source = QString()) {
        if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("devices")))
            return false;
        QString locator = source;
        if (locator.isEmpty()) {
            QImage still(m_size, QImage::Format_RGB32);
            still.fill(m_fill);
            const QString path = m_folder.filePath(QStringLiteral("still.png"));
            if (!still.save(path))
                return false;
            locator = QStringLiteral("file:") + path;
        }
        qputenv("HALVORIX_DEVICE_FOLDER", m_folder.filePath(QStringLiteral("devices")).toUtf8());
        qputenv("HALVORIX_CAPTURE_SOURCES", locator.toUtf8());
        return start(std::make_unique<TDSVideo>(), true);
    }

    // The same on a scripted device.
    bool openScripted(ScriptedDevice::Script script) { return start(std::make_unique<ScriptedPanel>(script), false); }

    // The last painted frame as a top-down picture, once it satisfies the condition.
    template <typename Condition> bool waitForFrame(Condition condition) {
        return QTest::qWaitFor(
            [&] {
                const QImage frame = lastFrame();
                return !frame.isNull() && condition(frame);
            },
            FrameDeadlineMs);
    }

    QImage lastFrame() const {
        std::vector<unsigned char> bytes(std::size_t(std::max(panel->FrameBytes(), 0)));
        int width = 0, height = 0;
        if (bytes.empty() || !panel->GetpBuffer(bytes.data(), int(bytes.size()), &width, &height))
            return {};
        QImage frame(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::memcpy(frame.scanLine(y), bytes.data() + std::size_t(height - 1 - y) * std::size_t(width) * 3,
                        std::size_t(width) * 3);
        return frame;
    }

    QColor fill() const { return m_fill; }

    // Mouse events at picture positions.
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, at, button, button);
    }
    void move(QPoint at, Qt::MouseButtons held = Qt::LeftButton) { send(QEvent::MouseMove, at, Qt::NoButton, held); }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void drag(QPoint from, QPoint to) {
        press(from);
        move(to);
        release(to);
    }
    void click(QPoint at) {
        move(at, Qt::NoButton);
        press(at);
        release(at);
    }

    std::unique_ptr<TDSVideo> panel;

private:
    bool start(std::unique_ptr<TDSVideo> made, bool listed) {
        panel = std::move(made);
        panel->SetF_FlickeringLine(false);
        panel->show();
        if ((listed && !panel->RefreshVideoDeviceList()) || !panel->InitDS(0))
            return false;
        return QTest::qWaitFor([&] { return panel->DeviceOpened(); }, FrameDeadlineMs);
    }

    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF local = QPointF(at + panel->contentsRect().topLeft());
        QMouseEvent event(type, local, panel->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &event);
    }

    QTemporaryDir m_folder;
    QSize m_size;
    QColor m_fill;
};
