/*
 * Holds one picture, tells the registered links when it is replaced, and paints it plain, tiled or
 * stretched. Holder and link point at each other; both destructors go through UnRegisterChanges,
 * which clears both sides, so neither keeps a pointer to the other after its end.
 */
#include "desktop/ui/bitmapholder.h"

#include <QPainter>

#include <algorithm>

TLinkChange::~TLinkChange() {
    if (Holder)
        Holder->UnRegisterChanges(this);
}

void TLinkChange::Change() {
    if (OnChange)
        OnChange(Holder);
}

void TileBitmap(QPainter& painter, const QRect& rect, const QImage& picture) {
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return;
    const int right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
    // An upper bound, with the breaks ending the loops earlier. For y 10, height 100 and h 30,
    // bottom is 110 and rows is 5: tiles start at 10, 40, 70 and 100, and the fifth, at 130,
    // breaks.
    const int rows = bottom / h + 2, columns = right / w + 2;
    for (int r = 0; r < rows; ++r) {
        const int y = rect.y() + r * h;
        if (y >= bottom)
            break;
        for (int c = 0; c < columns; ++c) {
            const int x = rect.x() + c * w;
            if (x >= right)
                break;
            // The last row and column are cut at the edge: the tile at 100 above draws only 10 of
            // its 30 lines.
            painter.drawImage(QPoint(x, y), picture, QRect(0, 0, qMin(w, right - x), qMin(h, bottom - y)));
        }
    }
}

TBitmapHolder::TBitmapHolder(QObject* owner) : QObject(owner) {}

TBitmapHolder::~TBitmapHolder() {
    while (!FLinks.empty())
        UnRegisterChanges(FLinks.back());
}

void TBitmapHolder::SetBitmap(const QImage* bitmap) {
    FBitmap = bitmap ? *bitmap : QImage();
    OnBitmapChange();
    Change();
}

void TBitmapHolder::ChangeBitmap(const std::function<void(QImage& bitmap)>& edit) {
    edit(FBitmap);
    // Change is not called here, so an edit in place does not by itself notify the links.
    OnBitmapChange();
}

void TBitmapHolder::Change() {
    // A handler may unregister links; walk a copy and skip those gone since.
    const std::vector<TLinkChange*> links = FLinks;
    // The search compares pointers only, so a link destroyed by an earlier handler is not
    // dereferenced.
    for (TLinkChange* link : links)
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
            link->Change();
}

void TBitmapHolder::RegisterChanges(TLinkChange* link) {
    // A second entry would call the link twice per change, and one removal would leave the other
    // behind.
    if (link->Holder == this && std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
        return;
    if (link->Holder)
        link->Holder->UnRegisterChanges(link);
    link->Holder = this;
    FLinks.push_back(link);
}

void TBitmapHolder::UnRegisterChanges(TLinkChange* link) {
    auto it = std::find(FLinks.begin(), FLinks.end(), link);
    // A link that is not in this list keeps its Holder, which may be another one.
    if (it == FLinks.end())
        return;
    FLinks.erase(it);
    link->Holder = nullptr;
}

void TBitmapHolder::DrawOn(const QRect& rect, QPainter& painter, int x, int y) const {
    if (isEmpty())
        return;
    painter.drawImage(rect.topLeft(), FBitmap, QRect(x, y, rect.x() + rect.width(), rect.y() + rect.height()));
}

void TBitmapHolder::TiledOn(const QRect& rect, QPainter& painter) const {
    // No check for an empty picture is needed: TileBitmap returns on a zero size, before it
    // divides by it.
    TileBitmap(painter, rect, FBitmap);
}

void TBitmapHolder::StretchOn(const QRect& rect, QPainter& painter) const {
    if (isEmpty())
        return;
    const QRect target(rect.topLeft(), QSize(rect.x() + rect.width(), rect.y() + rect.height()));
    painter.drawImage(target, FBitmap, QRect(0, 0, FBitmap.width() - 1, FBitmap.height() - 1));
}
