#pragma once

#include "camlet/control/picturesize.h"
#include "camlet/control/displaysurface.h"
#include "camlet/control/messagesink.h"
#include "camlet/control/pixelconversion.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The panel that shows the control's pictures. Each picture is converted into
// a 720 x 576 staging surface of the display's pixel format, then the part of
// it inside the borders is stretched over the whole panel. The panel is black
// while it has nothing to show.
//
// Threads: Init, Uninit, SetBorder, the setters and painting run on the main
// thread. UpdateFaceBuffer and UpdateFaceBitmap may run on any thread (the
// video receiver's): they hold the surface lock only while converting one
// picture, and ask the main thread to repaint without waiting for it. The owner
// stops the threads that draw before it calls Uninit or destroys the panel.
class TCamrel : public QWidget {
    Q_OBJECT
public:
    static constexpr int SurfaceWidth = MaxPictureWidth;
    static constexpr int SurfaceHeight = MaxPictureHeight;

    explicit TCamrel(QWidget* parent = nullptr);
    ~TCamrel() override;

    // Sets the display up again (any earlier surface is dropped first). On
    // failure the message sink shows "InitDD error !" and the panel stays black.
    bool Init();
    void Uninit();

    // Crop margins in source pixels, cut off each picture before it is stretched.
    void SetBorder(int left, int top, int right, int bottom);

    // A 24-bit picture (blue, green, red; rows without gaps) of at most
    // 720 x 576; flip for bottom-up rows. Anything larger, or a display that
    // is not set up, draws nothing.
    void UpdateFaceBuffer(const unsigned char* picture, int width, int height, bool flip);
    // A picture of at most 720 x 576 in any image format, rows top-down.
    void UpdateFaceBitmap(const QImage& bitmap);

    // Fits the picture inside the panel with its proportions when set; off, as
    // the control leaves it, the picture fills the panel. Main thread.
    bool KeepAspect = false;
    // The largest rectangle with the source's proportions centred in the panel.
    static QRect GetNewScaleSize(int sourceWidth, int sourceHeight, int panelWidth, int panelHeight);

    void SetMessageSink(std::unique_ptr<TMessageSink> sink);
    void SetSurfaceFactory(std::unique_ptr<TDisplaySurfaceFactory> factory);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool InitDD();
    void DestroyDDObjects();
    // Surface lock held: the surface rectangle that the picture just staged shows.
    void ShowStaged(int width, int height);
    void RequestRepaint();

    std::unique_ptr<TMessageSink> messageSink_;
    std::unique_ptr<TDisplaySurfaceFactory> surfaceFactory_;

    // Everything below is shared with the drawing thread and guarded by surfaceLock_.
    std::mutex surfaceLock_;
    QImage OffscreenSurface;
    std::optional<TPixelLayout> PixelLayout;
    int BorderLeft = 0;
    int BorderTop = 0;
    int BorderRight = 0;
    int BorderBottom = 0;
    QRect shownRect_; // empty: nothing to show

    std::atomic<bool> repaintRequested_{false};
};
