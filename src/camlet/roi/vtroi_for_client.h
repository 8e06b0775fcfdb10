#pragma once

#include "camlet/media/frameview.h"
#include "camlet/media/point.h"

#include <QImage>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The control's region-of-interest masks: up to 16 masks of 176 x 144 pixels
// (8-bit, a non-zero index lies inside), the operator's current selection (a
// rectangle or a freehand polygon, in mask coordinates) and the overlay that
// tints the shown mask and outlines the selection on each decoded picture.
//
// The class takes no locks. DrawOverlay runs on the receiver thread, every
// other member on the main thread; the owner must keep them from overlapping
// and must not free the object during DrawOverlay (TGuardedROI does both).
class TVtROI_FOR_CLIENT {
public:
    static constexpr int MaskWidth = 176;
    static constexpr int MaskHeight = 144;
    static constexpr int MaxMasks = 16;
    static constexpr int PointCapacity = 2000;
    static constexpr unsigned char RectangleSelection = 0;
    static constexpr unsigned char PolygonSelection = 1;

    // maskCount is clamped to 1..16; each new mask covers the whole picture.
    TVtROI_FOR_CLIENT(unsigned char selectionType, int maskCount);
    virtual ~TVtROI_FOR_CLIENT() = default;
    TVtROI_FOR_CLIENT(const TVtROI_FOR_CLIENT&) = delete;
    TVtROI_FOR_CLIENT& operator=(const TVtROI_FOR_CLIENT&) = delete;

    // Redraws the mask in the slot from the current selection (only while
    // MouseActive is set and the slot holds a mask).
    void UpdateMask(int slot);
    // The selection becomes the rectangle over the whole picture.
    void SelectAllMask();
    // Switches between rectangle (0) and polygon (1) and forgets the points.
    void SetSelectionType(unsigned char type);

    // 1 written, 0 not (slot outside 0..15, empty slot, write failure).
    int SaveMask(int slot, const QString& fileName);
    // 1 loaded, 0 not. A failed load keeps the slot's mask; an empty slot is
    // given an empty mask (no pixel inside). The reason is in LastFileError.
    int LoadMask(int slot, const QString& fileName);
    // The second half of LoadMask for callers that read the file themselves
    // (outside their lock): takes a mask read by TROIMaskFile::Load, or
    // nothing when reading failed.
    int AcceptLoadedMask(int slot, std::optional<QImage> loaded, const QString& error);

    // Tints the shown mask (176 x 144 and 352 x 288 pictures) and outlines the
    // selection (scaled to any picture size) on a bottom-up blue-green-red
    // frame, then moves the dash pattern on by one.
    virtual void DrawOverlay(unsigned char* frame, int width, int height);
    // The same on a picture of any layout (the display's 32-bit top-down pictures).
    void DrawOverlay(const TFrameView& frame);

    // Mouse editing on the display panel, in panel coordinates with the
    // panel's client size. The control calls MouseDown on a left-button press
    // and MouseMove on a move with the left button held, once a picture has
    // been decoded; both act only while MouseActive is set.
    void MouseDown(int panelX, int panelY, int clientWidth, int clientHeight);
    void MouseMove(int panelX, int panelY, int clientWidth, int clientHeight);

    bool GetMouseActive() const { return MouseActive; }
    void SetMouseActive(bool active) { MouseActive = active; }
    int GetShownMask() const { return ShownMask; }
    // Accepts -1, or a slot 0..15 that holds a mask; ignores anything else.
    void SetShownMask(int slot);

    bool HasMask(int slot) const;
    // The mask in the slot (176 x 144, 8 bits), or a null picture.
    QImage MaskImage(int slot) const;
    unsigned char GetSelectionType() const { return SelectionType; }
    int GetPointCount() const { return PointCount; }
    TPoint GetPoint(int index) const { return Points.at(std::size_t(index)); }
    int GetDashPhase() const { return DashPhase; }
    QString LastFileError() const { return FileError; }

private:
    static bool ValidSlot(int slot) { return slot >= 0 && slot < MaxMasks; }
    static QImage NewMask();
    TPoint ToMaskPoint(int panelX, int panelY, int clientWidth, int clientHeight) const;
    void Tint(const TFrameView& frame, const QImage& mask) const;
    void DrawOutline(const TFrameView& frame);
    const TPoint* Scaled(int count, int width, int height);

    std::array<QImage, MaxMasks> Masks; // a null picture: no mask in the slot
    std::array<unsigned char, 3> TintColor{255, 0, 255};
    int TintWeight = 50;
    unsigned char SelectionType;
    std::vector<TPoint> Points;
    std::vector<TPoint> ScaledPoints;
    int PointCount = -1;
    int DashPeriod = 16;
    int DashPhase = 0;
    bool MouseActive = false;
    int ShownMask = -1;
    QString FileError;
};
