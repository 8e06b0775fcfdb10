/*
 * Gives a panel a tiled background picture. Its own bitmap comes first, then that of the holder,
 * and with neither the plain colour is painted. The change link ties the panel to the holder, so a
 * change there leads to a repaint.
 */
#include "desktop/ui/paneles.h"

#include <QPainter>

TPaneles::TPaneles(QWidget* parent) : TPanel(parent) {
    FChangeLink.OnChange = [this](QObject* sender) { BitmapHolderChange(sender); };
}

TPaneles::~TPaneles() {
    // FChangeLink dies with the panel, so the holder must let go of its address first.
    if (FBitmapHolder)
        FBitmapHolder->UnRegisterChanges(&FChangeLink);
}

void TPaneles::SetBitmap(const QImage* bitmap) {
    FBitmap = bitmap ? *bitmap : QImage();
    if (FBitmapHolder) {
        // While a bitmap of its own is set, changes in the holder do not concern the panel; null
        // makes it listen again.
        if (bitmap)
            FBitmapHolder->UnRegisterChanges(&FChangeLink);
        else
            FBitmapHolder->RegisterChanges(&FChangeLink);
    }
    update();
}

void TPaneles::SetBitmapHolder(TBitmapHolder* holder) {
    if (FBitmapHolder)
        FBitmapHolder->UnRegisterChanges(&FChangeLink);
    FBitmapHolder = holder;
    if (holder)
        holder->RegisterChanges(&FChangeLink);
    update();
}

void TPaneles::BitmapHolderChange(QObject*) {
    update();
}

bool TPaneles::HasPicture() const {
    return !FBitmap.isNull() || (FBitmapHolder && !FBitmapHolder->isEmpty());
}

void TPaneles::DrawBackground(QPainter& painter) {
    const QRect client(QPoint(0, 0), ClientRect().size());
    if (!FBitmap.isNull()) {
        painter.save();
        // Intersected, so the clip set by paintEvent stays in force.
        painter.setClipRect(client, Qt::IntersectClip);
        TileBitmap(painter, client, FBitmap);
        painter.restore();
    } else if (FBitmapHolder && !FBitmapHolder->isEmpty()) {
        FBitmapHolder->TiledOn(client, painter);
    }
    DrawBorder(painter);
}

void TPaneles::Paint(QPainter& painter) {
    if (HasPicture())
        DrawBackground(painter);
    else
        painter.fillRect(QRect(QPoint(0, 0), ClientRect().size()), Color());
    DrawBorder(painter);
    DrawCaption(painter);
}
