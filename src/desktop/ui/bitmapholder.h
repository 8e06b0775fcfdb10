#pragma once

#include <QImage>
#include <QObject>

#include <functional>
#include <vector>

class QPainter;
class TBitmapHolder;

// A change link: its owner registers it with a holder and hears through
// OnChange when the holder's bitmap changes. Main thread only.
class TLinkChange {
public:
    TLinkChange() = default;
    TLinkChange(const TLinkChange&) = delete;
    TLinkChange& operator=(const TLinkChange&) = delete;
    // Takes the link off its holder, so the holder never calls a freed link.
    virtual ~TLinkChange();

    // Calls OnChange with the holder as Sender, when OnChange is set.
    virtual void Change();

    TBitmapHolder* Holder = nullptr;
    std::function<void(QObject* Sender)> OnChange;
};

// Tiles picture over rect (left, top, right and bottom exclusive): tile (r, c)
// lies at (left + c * W, top + r * H) and is cut at the right and bottom edges.
void TileBitmap(QPainter& painter, const QRect& rect, const QImage& picture);

// One bitmap shared by several panels; every registered link hears of each
// change of the bitmap, in order of registration. Main thread only.
class TBitmapHolder : public QObject {
    Q_OBJECT
public:
    explicit TBitmapHolder(QObject* owner = nullptr);
    // Takes every link off, clearing its Holder.
    ~TBitmapHolder() override;

    const QImage& GetBitmap() const { return FBitmap; }
    // Copies the picture in (none empties the bitmap). The copy is itself a
    // change of the bitmap, and Change follows it: each link hears twice.
    void SetBitmap(const QImage* bitmap);
    // Any other change of the picture; each link hears once.
    void ChangeBitmap(const std::function<void(QImage& bitmap)>& edit);
    bool isEmpty() const { return FBitmap.isNull(); }

    void Change();
    // Registers link with this holder. A link is held at most once: a link
    // already on this holder is left as it is, and a link on another holder
    // is taken off that one first.
    void RegisterChanges(TLinkChange* link);
    // Removes link; a link that is not registered here is ignored.
    void UnRegisterChanges(TLinkChange* link);
    int LinkCount() const { return static_cast<int>(FLinks.size()); }

    // Copies the bitmap area from (x, y) to rect's top-left corner; rect's
    // right and bottom coordinates serve as the width and height of the block.
    void DrawOn(const QRect& rect, QPainter& painter, int x, int y) const;
    void TiledOn(const QRect& rect, QPainter& painter) const;
    // Stretches the bitmap less its last column and row to rect's top-left
    // corner, with rect's right and bottom coordinates as width and height.
    void StretchOn(const QRect& rect, QPainter& painter) const;

private:
    void OnBitmapChange() { Change(); }

    QImage FBitmap;
    std::vector<TLinkChange*> FLinks;
};
