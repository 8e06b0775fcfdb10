/*
 * Puts one mutex between the threads that use a region object, so its overlay cannot meet a change
 * or a free. Opening and closing swap the pointer under that lock. Saving copies the mask picture
 * out through Use and then writes it; loading reads the file first and hands the result in through
 * Use.
 */
#include "camlet/roi/guardedroi.h"

#include "camlet/roi/roimaskfile.h"

#include <QDebug>

void TGuardedROI::Open(int maskCount) {
    auto fresh = std::make_unique<TVtROI_FOR_CLIENT>(TVtROI_FOR_CLIENT::RectangleSelection, maskCount);
    // Set before the swap, since the receiver thread can draw with the object as soon as it is
    // published.
    fresh->SetMouseActive(true);
    {
        std::lock_guard lock(Guard);
        Object.swap(fresh);
    }
    // The old object, now in fresh, is freed outside the lock.
}

void TGuardedROI::Close() {
    std::unique_ptr<TVtROI_FOR_CLIENT> old; // freed after the lock is released
    std::lock_guard lock(Guard);
    Object.swap(old);
}

bool TGuardedROI::IsOpen() const {
    std::lock_guard lock(Guard);
    return Object != nullptr;
}

int TGuardedROI::SaveMask(int slot, const QString& fileName) {
    QImage mask; // shares the pixels; a later change copies them
    if (!Use([&](TVtROI_FOR_CLIENT& roi) { mask = roi.MaskImage(slot); }) || mask.isNull())
        return 0;
    QString error;
    if (!TROIMaskFile::Save(mask, fileName, error)) {
        qWarning("region mask %d not saved: %s", slot, qUtf8Printable(error));
        return 0;
    }
    return 1;
}

int TGuardedROI::LoadMask(int slot, const QString& fileName) {
    // IsOpen gives the lock back before the file is read, so Use tests for the object again; if
    // there is none by then, result stays 0.
    if (!IsOpen() || slot < 0 || slot >= TVtROI_FOR_CLIENT::MaxMasks)
        return 0;
    QString error;
    std::optional<QImage> loaded =
        TROIMaskFile::Load(fileName, TVtROI_FOR_CLIENT::MaskWidth, TVtROI_FOR_CLIENT::MaskHeight, error);
    int result = 0;
    Use([&](TVtROI_FOR_CLIENT& roi) { result = roi.AcceptLoadedMask(slot, std::move(loaded), error); });
    return result;
}

void TGuardedROI::DrawOverlay(unsigned char* frame, int width, int height) {
    DrawOverlay(TFrameView::BottomUpBgr(frame, width, height));
}

void TGuardedROI::DrawOverlay(const TFrameView& frame) {
    std::lock_guard lock(Guard);
    if (Object)
        Object->DrawOverlay(frame);
}
