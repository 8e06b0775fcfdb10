/*
 * Turns mouse input into a selection, the selection into a mask, and both into an overlay. Panel
 * positions are converted to mask coordinates and kept as points; UpdateMask paints a slot from
 * them, so a selection changes no mask until it is called. DrawOverlay tints the frame with the
 * shown mask, then outlines the selection and moves the dashes on. MouseActive gates the editing
 * and the drawing, but not the loading and saving of masks.
 */
#include "camlet/roi/vtroi_for_client.h"

#include "camlet/media/framedrawing.h"
#include "camlet/roi/maskpalette.h"
#include "camlet/media/maskraster.h"
#include "camlet/roi/roimaskfile.h"

#include <QDebug>

#include <algorithm>

TVtROI_FOR_CLIENT::TVtROI_FOR_CLIENT(unsigned char selectionType, int maskCount)
    : SelectionType(selectionType), Points(PointCapacity), ScaledPoints(PointCapacity) {
    const int count = std::clamp(maskCount, 1, MaxMasks);
    // Slots from count on keep their null picture, which HasMask reports as empty until a load
    // fills them.
    for (int slot = 0; slot < count; ++slot) {
        Masks[slot] = NewMask();
        FillMaskRect(Masks[slot], 0, 0, MaskWidth, MaskHeight, MaskRegionIndex);
    }
}

QImage TVtROI_FOR_CLIENT::NewMask() {
    QImage mask(MaskWidth, MaskHeight, QImage::Format_Indexed8);
    mask.setColorTable(MaskPalette());
    ClearMaskBitmap(mask);
    return mask;
}

bool TVtROI_FOR_CLIENT::HasMask(int slot) const {
    return ValidSlot(slot) && !Masks[slot].isNull();
}

QImage TVtROI_FOR_CLIENT::MaskImage(int slot) const {
    // QImage shares its pixels, so this is cheap; a later write to the slot detaches it and leaves
    // the returned picture as it was.
    return HasMask(slot) ? Masks[slot] : QImage();
}

void TVtROI_FOR_CLIENT::SetShownMask(int slot) {
    if (slot == -1 || HasMask(slot))
        ShownMask = slot;
}

void TVtROI_FOR_CLIENT::UpdateMask(int slot) {
    if (!MouseActive || !HasMask(slot))
        return;
    QImage& mask = Masks[slot];
    // Clearing comes first, so a selection without area, or a polygon of fewer than three points,
    // leaves an empty mask, not the old one.
    ClearMaskBitmap(mask);
    // A mask loaded from a file may carry that file's colours; a redrawn mask
    // is saved in the mask colours again.
    mask.setColorTable(MaskPalette());
    if (SelectionType == RectangleSelection) {
        const TPoint corner0 = Points[0];
        TPoint corner1 = Points[1];
        if (corner0.x == corner1.x || corner0.y == corner1.y)
            return;
        // The mouse never reaches past the last column and row; their corner
        // stands for the picture's edge, so a full selection covers them.
        if (corner1.x == MaskWidth - 1)
            corner1.x = MaskWidth;
        if (corner1.y == MaskHeight - 1)
            corner1.y = MaskHeight;
        FillMaskRect(mask, corner0.x, corner0.y, corner1.x, corner1.y, MaskRegionIndex);
    } else if (SelectionType == PolygonSelection && PointCount >= 3) {
        FillMaskPolygon(mask, Points.data(), PointCount, MaskRegionIndex, MaskOutsideIndex);
    }
}

void TVtROI_FOR_CLIENT::SelectAllMask() {
    if (!MouseActive)
        return;
    SelectionType = RectangleSelection;
    Points[0] = {0, 0};
    // Stored as a full mouse drag would leave it; UpdateMask widens 175 and 143 to 176 and 144.
    Points[1] = {MaskWidth - 1, MaskHeight - 1};
}

void TVtROI_FOR_CLIENT::SetSelectionType(unsigned char type) {
    SelectionType = type;
    // Marks that no polygon has been started: MouseMove adds points only from a count of 1, which
    // MouseDown sets.
    PointCount = -1;
    std::fill(Points.begin(), Points.end(), TPoint{});
}

int TVtROI_FOR_CLIENT::SaveMask(int slot, const QString& fileName) {
    if (!HasMask(slot))
        return 0;
    if (!TROIMaskFile::Save(Masks[slot], fileName, FileError)) {
        qWarning("region mask %d not saved: %s", slot, qUtf8Printable(FileError));
        return 0;
    }
    return 1;
}

int TVtROI_FOR_CLIENT::LoadMask(int slot, const QString& fileName) {
    if (!ValidSlot(slot))
        return 0;
    QString error;
    std::optional<QImage> loaded = TROIMaskFile::Load(fileName, MaskWidth, MaskHeight, error);
    return AcceptLoadedMask(slot, std::move(loaded), error);
}

int TVtROI_FOR_CLIENT::AcceptLoadedMask(int slot, std::optional<QImage> loaded, const QString& error) {
    if (!ValidSlot(slot))
        return 0;
    // Tint reads MaskWidth bytes from each of MaskHeight rows without further checks, so a picture
    // of another size or format must not get into a slot.
    if (!loaded || loaded->format() != QImage::Format_Indexed8 || loaded->size() != QSize(MaskWidth, MaskHeight)) {
        FileError = error;
        qWarning("region mask %d not loaded: %s", slot, qUtf8Printable(error));
        // Filling the empty slot lets SetShownMask and UpdateMask use it even after a failed load.
        if (Masks[slot].isNull())
            Masks[slot] = NewMask();
        return 0;
    }
    Masks[slot] = std::move(*loaded);
    return 1;
}

// Clamps to the panel, as a drag may leave it, then scales. On a panel 352 wide, x = 400 becomes
// 351, then 175.5, cut to column 175. Both client sizes must be positive, or the clamp has no
// valid range; the callers check this.
TPoint TVtROI_FOR_CLIENT::ToMaskPoint(int panelX, int panelY, int clientWidth, int clientHeight) const {
    const int x = std::clamp(panelX, 0, clientWidth - 1);
    const int y = std::clamp(panelY, 0, clientHeight - 1);
    return {int(float(x) * (float(MaskWidth) / float(clientWidth))),
            int(float(y) * (float(MaskHeight) / float(clientHeight)))};
}

void TVtROI_FOR_CLIENT::MouseDown(int panelX, int panelY, int clientWidth, int clientHeight) {
    if (!MouseActive || clientWidth <= 0 || clientHeight <= 0)
        return;
    const TPoint p = ToMaskPoint(panelX, panelY, clientWidth, clientHeight);
    if (SelectionType == RectangleSelection) {
        // Equal corners mean no area, so DrawOverlay shows no outline until the mouse moves.
        Points[0] = p;
        Points[1] = p;
    } else if (SelectionType == PolygonSelection) {
        Points[0] = p;
        PointCount = 1;
    }
}

void TVtROI_FOR_CLIENT::MouseMove(int panelX, int panelY, int clientWidth, int clientHeight) {
    if (!MouseActive || clientWidth <= 0 || clientHeight <= 0)
        return;
    const TPoint p = ToMaskPoint(panelX, panelY, clientWidth, clientHeight);
    if (SelectionType == RectangleSelection) {
        Points[1] = p;
    } else if (SelectionType == PolygonSelection && PointCount >= 1 && PointCount < PointCapacity) {
        // Each move adds a point until PointCapacity is reached; later ones are dropped. The
        // vector keeps its size, and PointCount tells how many points are in use.
        Points[std::size_t(PointCount)] = p;
        ++PointCount;
    }
}

void TVtROI_FOR_CLIENT::DrawOverlay(unsigned char* frame, int width, int height) {
    DrawOverlay(TFrameView::BottomUpBgr(frame, width, height));
}

void TVtROI_FOR_CLIENT::DrawOverlay(const TFrameView& frame) {
    if (!MouseActive || frame.IsNull())
        return;
    // A ShownMask of -1 fails this test, so the outline can be drawn without a tint.
    if (HasMask(ShownMask))
        Tint(frame, Masks[ShownMask]);
    if (SelectionType == RectangleSelection && (Points[0].x == Points[1].x || Points[0].y == Points[1].y))
        return; // a click without a drag: no outline, and the pattern stands still
    DrawOutline(frame);
    // The phase runs from 0 to DashPeriod - 1 and wraps, one step for each picture that gets this
    // far, even when a polygon is still too short to outline.
    if (++DashPhase >= DashPeriod)
        DashPhase = 0;
}

// Works only at the mask's own size or exactly double, where each mask pixel covers one frame
// pixel or a block of 2 x 2. Other sizes are left untinted.
void TVtROI_FOR_CLIENT::Tint(const TFrameView& frame, const QImage& mask) const {
    int blockSize = 0;
    if (frame.Width == MaskWidth && frame.Height == MaskHeight)
        blockSize = 1;
    else if (frame.Width == 2 * MaskWidth && frame.Height == 2 * MaskHeight)
        blockSize = 2;
    else
        return;
    // Frame bytes run blue, green, red; the tint colour is red, green, blue.
    const int keep = TintWeight;
    // The tint's share is computed once, outside the loops. With a weight of 50, a blue value of
    // 100 becomes (100 * 50 + 255 * 50) / 100 = 177, and a green one becomes 50. The two weights
    // add up to 100, so the result fits a byte.
    const int add[3] = {TintColor[2] * (100 - keep), TintColor[1] * (100 - keep), TintColor[0] * (100 - keep)};
    for (int r = 0; r < MaskHeight; ++r) {
        const uchar* maskRow = mask.constScanLine(r);
        for (int c = 0; c < MaskWidth; ++c) {
            if (maskRow[c] == 0)
                continue;
            for (int dy = 0; dy < blockSize; ++dy) {
                for (int dx = 0; dx < blockSize; ++dx) {
                    unsigned char* pixel = frame.Pixel(c * blockSize + dx, r * blockSize + dy);
                    for (int i = 0; i < 3; ++i)
                        pixel[i] = static_cast<unsigned char>((pixel[i] * keep + add[i]) / 100);
                }
            }
        }
    }
}

void TVtROI_FOR_CLIENT::DrawOutline(const TFrameView& frame) {
    if (SelectionType == RectangleSelection) {
        const TPoint* corners = Scaled(2, frame.Width, frame.Height);
        DrawDashedRect(frame, corners[0].x, corners[0].y, corners[1].x, corners[1].y, DashPeriod, DashPhase);
    } else if (SelectionType == PolygonSelection && PointCount >= 3) {
        DrawDashedPolygon(frame, Scaled(PointCount, frame.Width, frame.Height), PointCount, DashPeriod, DashPhase);
    }
}

// The first count points in frame coordinates; the points themselves when
// the frame has the mask's size, else the preallocated scaled copy.
const TPoint* TVtROI_FOR_CLIENT::Scaled(int count, int width, int height) {
    if (width == MaskWidth && height == MaskHeight)
        return Points.data();
    const float scaleX = float(width) / float(MaskWidth);
    const float scaleY = float(height) / float(MaskHeight);
    // count must not exceed PointCapacity, the size of both vectors; MouseMove keeps PointCount
    // within it. On a frame 352 wide, x = 100 becomes 200. The next call overwrites the result.
    for (int i = 0; i < count; ++i) {
        const TPoint p = Points[std::size_t(i)];
        ScaledPoints[std::size_t(i)] = {width == MaskWidth ? p.x : int(float(p.x) * scaleX),
                                        height == MaskHeight ? p.y : int(float(p.y) * scaleY)};
    }
    return ScaledPoints.data();
}
