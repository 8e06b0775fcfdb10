#pragma once

#include "desktop/ui/paneles.h"

class TFoldPanel;

// The content area of a fold panel. It fills the fold panel's aligned
// rectangle, except for the strip its owner keeps free for the glyph
// (GlyphOffset pixels at the glyph's edge), unless NoFoldOffset is set.
// Main thread only.
class TFoldPanelClient : public TPaneles {
    Q_OBJECT
public:
    explicit TFoldPanelClient(TFoldPanel* owner);

    // Takes the aligned bounds, in the owner's client coordinates.
    void setBounds(int left, int top, int width, int height);

    TFoldPanel* FoldPanel = nullptr;
    int GlyphOffset = 0;
    bool NoFoldOffset = false;
};
