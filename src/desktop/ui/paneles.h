#pragma once

#include "desktop/ui/bitmapholder.h"
#include "desktop/ui/panel.h"

#include <QImage>
#include <QPointer>

// A panel whose client area shows a picture laid as tiles: its own Bitmap when
// that is not empty, else the shared bitmap of its BitmapHolder, else its
// Color. The frame and the caption are drawn over the picture. Main thread only.
class TPaneles : public TPanel {
    Q_OBJECT
public:
    explicit TPaneles(QWidget* parent = nullptr);
    ~TPaneles() override;

    const QImage& GetBitmap() const { return FBitmap; }
    // Copies the picture (none empties it). With a holder set, giving a
    // picture stops the holder's notifications and giving none resumes them.
    void SetBitmap(const QImage* bitmap);
    TBitmapHolder* GetBitmapHolder() const { return FBitmapHolder; }
    // A holder destroyed later is forgotten by the panel.
    void SetBitmapHolder(TBitmapHolder* holder);

    // Tiles the picture by the source rule over the client rectangle, then the frame.
    void DrawBackground(QPainter& painter);
    void DrawBorder(QPainter& painter) const { DrawFrame(painter); }

protected:
    void Paint(QPainter& painter) override;
    // The change link's handler.
    void BitmapHolderChange(QObject* sender);
    bool HasPicture() const;

private:
    QImage FBitmap;
    QPointer<TBitmapHolder> FBitmapHolder;
    TLinkChange FChangeLink;
};
