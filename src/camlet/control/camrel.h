#pragma once

#include "camlet/control/picturesize.h"
#include "camlet/control/displaysurface.h"
#include "camlet/control/messagesink.h"
#include "camlet/control/picturedisplay.h"
#include "camlet/control/pixelconversion.h"

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class TShownPictureSource;

// The panel that shows the control's pictures. The frame pipeline's pictures are taken from their source as they
// are (32-bit, top-down) when the panel paints; a picture given to UpdateFaceBuffer or UpdateFaceBitmap is converted
// into a 720 x 576 staging surface of the display's pixel format. Either way the part inside the borders fills the
// whole panel (or, with KeepAspect, the largest rectangle of its proportions) in one stretching blit straight into
// the surface the window shows (through the painter where it cannot be written directly); only the margins around
// it are filled, and a new picture of the source repaints only its own rectangle. The panel shows whichever picture
// came last. It is black while it has nothing to show, and shows nothing while the display is not set up.
//
// Threads: Init, Uninit, SetBorder, ShowNoPicture, SetPictureSource, the setters and painting run on the main
// thread.
// UpdateFaceBuffer, UpdateFaceBitmap, ShownGeometry and NewPictureReady may run on any thread (the video
// receiver's): they hold the surface lock only while converting one picture or reading or setting a few values, and
// ask the main thread to repaint without waiting for it. The owner stops the threads that draw before it calls
// Uninit or destroys the panel.
class TCamrel : public QWidget, public TPictureDisplay {
    Q_OBJECT
public:
    static constexpr int SurfaceWidth = MaxPictureWidth;
    static constexpr int SurfaceHeight = MaxPictureHeight;

    explicit TCamrel(QWidget* parent = nullptr);
    ~TCamrel() override;

    // Sets the display up again (any earlier surface is dropped first). On
    // failure the panel stays black and the message sink shows the failed
    // step's message, if any, and "InitDD error !", once Init has returned:
    // Init runs no other code of the host's or of the event loop.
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

    // The panel turns black, as before any picture, until the source's next new picture or a staged one: the
    // picture it showed has stopped coming. The source keeps its pictures.
    void ShowNoPicture();

    // Where the frame pipeline's pictures come from; none to show only staged ones. It outlives the panel or is
    // set to none first.
    void SetPictureSource(const TShownPictureSource* source);
    // Where the source's pictures of width x height are shown: the part inside the borders, over the panel.
    TShownGeometry ShownGeometry(int width, int height) const override;
    // The source has a new picture: the next paint takes it.
    void NewPictureReady() override;
    // The panel is on screen with a display set up that pictures are drawn into.
    bool IsShowingPictures() const override { return showingPictures_; }

    // Fits the picture inside the panel with its proportions when set; off, as
    // the control leaves it, the picture fills the panel. Set on the main thread.
    std::atomic<bool> KeepAspect{false};
    // The largest rectangle with the source's proportions centred in the panel.
    static QRect GetNewScaleSize(int sourceWidth, int sourceHeight, int panelWidth, int panelHeight);

    void SetMessageSink(std::unique_ptr<TMessageSink> sink);
    void SetSurfaceFactory(std::unique_ptr<TDisplaySurfaceFactory> factory);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool InitDD();
    void DestroyDDObjects();
    // The part of a width x height picture inside the borders; empty when nothing is left or the borders reach
    // outside bounds. Surface lock held.
    QRect CropRect(int width, int height, const QRect& bounds) const;
    // Where a part of this size is shown in the panel. Surface lock held.
    QRect TargetRect(QSize part) const;
    // Asks the main thread to repaint: the whole panel, or only the newest source picture's rectangle.
    void RequestRepaint(bool wholePanel);
    // Main thread: repaints what the request asked for.
    void Repaint(bool wholePanel);
    // Main thread: whether pictures are shown, after the panel's visibility or its display changed.
    void UpdateShowingPictures();
    // Queues the set-up's messages for the sink, to be shown from the event loop.
    void ShowPendingMessages();

    // Shared with the messages queued for it, which may outlive the panel.
    std::shared_ptr<TMessageSink> messageSink_;
    // The messages of the running set-up, shown once it has returned.
    QStringList pendingMessages_;
    std::unique_ptr<TDisplaySurfaceFactory> surfaceFactory_;
    const TShownPictureSource* pictureSource_ = nullptr;

    // Everything below is shared with the drawing thread and guarded by surfaceLock_.
    mutable std::mutex surfaceLock_;
    QImage OffscreenSurface;
    std::optional<TPixelLayout> PixelLayout;
    int BorderLeft = 0;
    int BorderTop = 0;
    int BorderRight = 0;
    int BorderBottom = 0;
    QRect shownRect_;              // of the staged picture; empty: nothing staged
    bool sourceIsNewest_ = false;  // the source's picture came after the staged one
    QSize panelSize_;              // the panel's size, for the threads that must not ask the widget
    bool wholePanelAsked_ = false; // a repaint asked for the whole panel since the last one ran

    // Main thread: where the last source picture was painted; a new one elsewhere repaints the margins too.
    QRect paintedTarget_;

    std::atomic<bool> repaintRequested_{false};
    std::atomic<bool> showingPictures_{false};
};
