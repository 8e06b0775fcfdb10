#pragma once

#include <QStringList>

class QWidget;

// What a window shows cut: every text of a shown widget (labels, buttons, check boxes, tabs, group titles, line
// edits, combo boxes, panel captions, tree and list cells with their header labels) whose extent in the widget's own
// font does not fit the rectangle the widget gives it; every button a shown sibling lies over; every shown widget
// that runs past the edge of the widget it sits in (the contents of a scrolled view aside). Each finding names the
// widget by its object names from the window down, the text and both sizes.
namespace textfit {

QStringList CutTexts(const QWidget& window);

} // namespace textfit
