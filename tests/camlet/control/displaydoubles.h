#pragma once

#include "camlet/control/displaysurface.h"
#include "camlet/control/messagesink.h"
#include "camlet/control/picturedisplay.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// Records the messages the control would show the operator.
class RecordingSink final : public TMessageSink {
public:
    explicit RecordingSink(QStringList& messages) : messages_(messages) {}
    void ShowMessage(const QString& text) override { messages_.append(text); }

private:
    QStringList& messages_;
};

// A display of a chosen pixel format, or one that fails at a chosen step.
class FakeDisplay final : public TDisplaySurfaceFactory {
public:
    enum class Failure { None, NoDisplay, NoSurface };

    explicit FakeDisplay(QImage::Format format, Failure failure = Failure::None) : format_(format), failure_(failure) {}

    std::optional<QImage::Format> DisplayFormat(const QWidget&) override {
        if (failure_ == Failure::NoDisplay) {
            return std::nullopt;
        }
        return format_;
    }
    QImage CreateSurface(QSize size, QImage::Format format) override {
        if (failure_ == Failure::NoSurface) {
            return QImage();
        }
        QImage surface(size, format);
        surface.fill(Qt::black);
        return surface;
    }

private:
    QImage::Format format_;
    Failure failure_;
};

inline std::unique_ptr<TDisplaySurfaceFactory> failingDisplay(FakeDisplay::Failure failure) {
    return std::make_unique<FakeDisplay>(QImage::Format_RGB32, failure);
}

// A display for the frame pipeline alone, shown or hidden as the test says, that shows pictures at their own size:
// counts the pictures it is told of, and runs askedWhere (when set) each time it is asked where a picture goes.
class CountingDisplay final : public TPictureDisplay {
public:
    bool IsShowingPictures() const override { return showing; }
    TShownGeometry ShownGeometry(int width, int height) const override {
        if (askedWhere) {
            askedWhere();
        }
        return {QRect(0, 0, width, height), QRect(0, 0, width, height)};
    }
    void NewPictureReady() override { ++told; }
    std::atomic<bool> showing{true};
    std::atomic<int> told{0};
    std::function<void()> askedWhere;
};
