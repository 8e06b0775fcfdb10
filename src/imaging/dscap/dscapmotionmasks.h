#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <mutex>

// The four motion-detection masks of the capture panel: 8-bit pictures,
// loaded at 176 x 144 with their rows turned upside down so that mask scan
// line r lies over frame buffer row r, and stretched to the frame size when a
// frame of another size is compared. A non-zero byte marks a watched pixel.
//
// Threads: Update() runs on the panel's thread, Stretch() and Watch() on the
// frame thread (Stretch() also on the host's). A guard spans each of them, so
// a mask is never replaced or stretched while a comparison reads it; Update()
// loads the file before it takes the guard.
class TDScapMotionMasks {
public:
    static constexpr int Count = 4;
    static constexpr int LoadWidth = 176;
    static constexpr int LoadHeight = 144;
    static constexpr int MinStretchWidth = 80;
    static constexpr int MaxStretchWidth = 720;
    static constexpr int MinStretchHeight = 40;
    static constexpr int MaxStretchHeight = 576;

    // False for an index outside 0 to 3 or a missing file (nothing changes),
    // and for a file that is no picture (that mask is then dropped).
    bool Update(int index, const QString& file);
    // False for an index outside 0 to 3, a mask not loaded or a size outside
    // 80 to 720 x 40 to 576.
    bool Stretch(int index, int width, int height);
    bool IsLoaded(int index) const;
    QSize Size(int index) const;

    // Runs visit(const QImage* mask) under the guard: the mask of the index,
    // first stretched to width x height when it has another size and may be,
    // or null when the index is outside 0 to 3 or that mask is not loaded.
    template <typename Visit> void Watch(int index, int width, int height, Visit visit) {
        std::lock_guard lock(m_guard);
        if (index < 0 || index >= Count || m_masks[std::size_t(index)].isNull()) {
            visit(static_cast<const QImage*>(nullptr));
            return;
        }
        QImage& mask = m_masks[std::size_t(index)];
        if (mask.width() != width || mask.height() != height)
            stretchLocked(mask, width, height);
        visit(static_cast<const QImage*>(&mask));
    }

private:
    static bool stretchLocked(QImage& mask, int width, int height);

    mutable std::mutex m_guard;
    std::array<QImage, Count> m_masks;
};
