/*
 * Cuts the strip for the glyph off the bounds that alignment hands in, on the side given by the
 * owner's fold position, and sets what is left as the widget geometry.
 */
#include "desktop/ui/foldpanelclient.h"

#include "desktop/ui/foldpanel.h"

#include <cstdlib>

TFoldPanelClient::TFoldPanelClient(TFoldPanel* owner) : TPaneles(owner), FoldPanel(owner) {
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
}

void TFoldPanelClient::setBounds(int left, int top, int width, int height) {
    if (!NoFoldOffset && FoldPanel) {
        const TFoldPosition position = FoldPanel->FoldPosition();
        if (FoldPanel->Orientation() == foHorizontal) {
            if (position == fpLeftTop || position == fpRightTop) {
                // With top 0, height 100 and GlyphOffset 12 this gives top 12 and height 88, so
                // the bottom edge stays.
                height -= std::abs(top - GlyphOffset);
                top = GlyphOffset;
            } else {
                height -= GlyphOffset;
            }
        } else {
            if (position == fpLeftTop || position == fpLeftBottom) {
                width -= std::abs(left - GlyphOffset);
                left = GlyphOffset;
            } else {
                width -= GlyphOffset;
            }
        }
    }
    const QPoint origin = FoldPanel ? FoldPanel->ClientRect().topLeft() : QPoint();
    // A strip larger than the bounds gives size 0, not a negative one.
    setGeometry(QRect(QPoint(left, top) + origin, QSize(qMax(0, width), qMax(0, height))));
}
