/*
 * Folds a panel along one axis down to a strip with a glyph and back, while its content sits on a
 * client window laid over it. setFoldStatus is the centre: it saves or restores the extent, shows
 * or hides the client and sets the size limits that hold the folded strip. Mouse presses and moves
 * are tested against FGlyphRect, and a click on the glyph passes through Click and FoldClick to
 * setFoldStatus. FCollapsedLock tells setBounds and resizeEvent whether a new size is a request to
 * remember. The shared timer brings back the normal glyph once the pointer has left.
 */
#include "desktop/ui/foldpanel.h"

#include "desktop/ui/foldglyphs.h"
#include "desktop/ui/foldpanelclient.h"

#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// Places the client window over the aligned rectangle; the client keeps the
// glyph strip free itself.
class TFoldPanelLayout : public QLayout {
public:
    TFoldPanelLayout(TFoldPanel* panel, TFoldPanelClient* client) : QLayout(panel), FPanel(panel), FClient(client) {
        setContentsMargins(0, 0, 0, 0);
        // With no constraint, and the zero size hints below, the client's content cannot keep the
        // panel from shrinking to its folded strip.
        setSizeConstraint(QLayout::SetNoConstraint);
        FItem = std::make_unique<QWidgetItem>(client);
    }
    void addItem(QLayoutItem*) override {}
    QLayoutItem* itemAt(int index) const override { return index == 0 ? FItem.get() : nullptr; }
    // A caller of takeAt becomes the owner of what it gets, so nothing is handed out: FItem stays
    // owned by this layout.
    QLayoutItem* takeAt(int) override { return nullptr; }
    int count() const override { return 1; }
    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSize() const override { return QSize(0, 0); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        // The rectangle arrives in widget coordinates, but the client is placed relative to the
        // panel's client area, so that area's origin is subtracted.
        const QRect aligned = rect.translated(-FPanel->ClientRect().topLeft());
        FClient->setBounds(aligned.x(), aligned.y(), aligned.width(), aligned.height());
    }

private:
    TFoldPanel* FPanel;
    TFoldPanelClient* FClient;
    std::unique_ptr<QWidgetItem> FItem;
};

} // namespace

// One hover timer for every fold panel of the process. It watches at most one
// panel, through a guarded pointer, so it never calls back a destroyed panel.
class TFoldMouseTimer {
public:
    static TFoldMouseTimer& instance() {
        static TFoldMouseTimer shared;
        return shared;
    }
    void panelCreated() { ++FPanelCount; }
    void panelDestroyed() {
        // The shared object is static and outlives the panels, so the QTimer goes with the last
        // panel instead of waiting for static destruction at exit. arm creates a new one if a
        // panel appears later.
        if (--FPanelCount < 1) {
            FPanelCount = 0;
            FTimer.reset();
        }
    }
    // Starts or restarts the 300 ms wait for the panel whose glyph is under the pointer. Repeated
    // moves over the glyph keep pushing the tick back; once they stop, the timer ticks repeatedly
    // until release.
    void arm(TFoldPanel* panel) {
        if (!FTimer) {
            FTimer = std::make_unique<QTimer>();
            FTimer->setInterval(300);
            QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
                if (FWatched)
                    FWatched->OnMouseTimer();
            });
        } else if (FTimer->isActive() && FWatched) {
            // The panel watched so far gets its check now, since it loses the timer below and
            // would otherwise keep its hover glyph. That check may call release, which only stops
            // the timer and clears FWatched, so the lines below still work.
            FWatched->OnMouseTimer();
        }
        FTimer->stop();
        FWatched = panel;
        FTimer->start();
    }
    void release() {
        if (FTimer)
            FTimer->stop();
        FWatched = nullptr;
    }

private:
    std::unique_ptr<QTimer> FTimer;
    QPointer<TFoldPanel> FWatched;
    int FPanelCount = 0;
};

TFoldPanel::TFoldPanel(QWidget* parent) : TPanel(parent) {
    // While the client is being constructed FClient is still null, which is why childEvent tests
    // it before use.
    FClient = new TFoldPanelClient(this);
    BindClientEvents();
    // The layout must exist before the glyph setters below, because they end in AlignClient, which
    // uses FLayout.
    FLayout = new TFoldPanelLayout(this, FClient);
    FCaptionFont = QFont(QStringLiteral("Small Fonts"));
    FCaptionFont.setPointSize(7);
    // Without tracking, moves arrive only while a button is held, and the glyph would not light up
    // on hover.
    setMouseTracking(true);
    FExpandedExtent = height();
    SetExpandGlyph(nullptr);
    SetCollapsGlyph(nullptr);
    // FFoldStatus starts as fsCollapsed, so this call is a real change: it runs the whole
    // unfolding branch, with the size limits still at their defaults 0 and QWIDGETSIZE_MAX, and
    // shows the client.
    setFoldStatus(fsExpanded);
    TFoldMouseTimer::instance().panelCreated();
}

TFoldPanel::~TFoldPanel() {
    TFoldMouseTimer::instance().panelDestroyed();
}

// Passes the client window's events on as the panel's own: the sender becomes the panel and mouse
// points are converted to its coordinates. Handlers are looked up when an event arrives, so they
// may be set or replaced after construction. Keys travel by reference, so a change made by a
// handler reaches the client.
void TFoldPanel::BindClientEvents() {
    auto local = [this](int x, int y) { return MakeLocalPoint(FClient, x, y); };
    FClient->OnClick = [this](QObject*) {
        if (OnClick)
            OnClick(this);
    };
    FClient->OnDblClick = [this](QObject*) {
        if (OnDblClick)
            OnDblClick(this);
    };
    FClient->OnEnter = [this](QObject*) {
        if (OnEnter)
            OnEnter(this);
    };
    FClient->OnExit = [this](QObject*) {
        if (OnExit)
            OnExit(this);
    };
    FClient->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
        if (OnKeyDown)
            OnKeyDown(this, key, shift);
    };
    FClient->OnKeyUp = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
        if (OnKeyUp)
            OnKeyUp(this, key, shift);
    };
    FClient->OnKeyPress = [this](QObject*, QString& key) {
        if (OnKeyPress)
            OnKeyPress(this, key);
    };
    FClient->OnMouseDown = [this, local](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        const QPoint p = local(x, y);
        if (OnMouseDown)
            OnMouseDown(this, button, shift, p.x(), p.y());
    };
    FClient->OnMouseUp = [this, local](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        const QPoint p = local(x, y);
        if (OnMouseUp)
            OnMouseUp(this, button, shift, p.x(), p.y());
    };
    FClient->OnMouseMove = [this, local](QObject*, Qt::KeyboardModifiers shift, int x, int y) {
        const QPoint p = local(x, y);
        if (OnMouseMove)
            OnMouseMove(this, shift, p.x(), p.y());
    };
}

void TFoldPanel::childEvent(QChildEvent* event) {
    TPanel::childEvent(event);
    if (!FClient || !event->child()->isWidgetType())
        return;
    // A child widget may still be inside its constructor when it is added; it
    // moves once polished, or at the next turn of the event loop.
    if (event->type() == QEvent::ChildAdded && event->child() != FClient)
        QMetaObject::invokeMethod(this, &TFoldPanel::AdoptControls, Qt::QueuedConnection);
    else if (event->type() == QEvent::ChildPolished)
        AdoptControls();
}

void TFoldPanel::AdoptControls() {
    const auto controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        if (control == FClient || control->isWindow())
            continue;
        // Read before setParent, which hides the widget. A widget that was never shown also
        // reports isHidden, so the explicit flag is needed to tell it from one that was hidden on
        // purpose; only the latter stays hidden.
        const bool hidden = control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->isHidden();
        control->setParent(FClient);
        control->setVisible(!hidden);
    }
}

QWidget* TFoldPanel::GetControl(int index) {
    // Widgets still waiting for the queued adoption are moved first, so that index and count
    // include them.
    AdoptControls();
    const auto controls = FClient->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return index >= 0 && index < controls.size() ? controls.at(index) : nullptr;
}

int TFoldPanel::GetControlCount() {
    AdoptControls();
    return static_cast<int>(FClient->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

// Covers the client's direct children of every kind, not just widgets, and unlike GetControl it
// adopts nothing first. An index out of range gives null.
QObject* TFoldPanel::GetComponent(int index) const {
    const QObjectList& components = FClient->children();
    return index >= 0 && index < components.size() ? components.at(index) : nullptr;
}

int TFoldPanel::GetComponentCount() const {
    return static_cast<int>(FClient->children().size());
}

// Goes through global coordinates, so control may sit at any depth. For example, (3, 4) in a
// TPanel whose client area starts at (2, 2) is its widget point (5, 6); if that panel lies at (10,
// 20) in this one, whose client area starts at (1, 1), the result is (14, 25).
QPoint TFoldPanel::MakeLocalPoint(QWidget* control, int x, int y) const {
    QPoint origin;
    if (auto* panel = qobject_cast<TPanel*>(control))
        origin = panel->ClientRect().topLeft();
    return mapFromGlobal(control->mapToGlobal(QPoint(x, y) + origin)) - ClientRect().topLeft();
}

const QImage& TFoldPanel::GetBitmap() const {
    return FClient->GetBitmap();
}
void TFoldPanel::SetBitmap(const QImage* bitmap) {
    FClient->SetBitmap(bitmap);
}
TBitmapHolder* TFoldPanel::GetBitmapHolder() const {
    return FClient->GetBitmapHolder();
}
void TFoldPanel::SetBitmapHolder(TBitmapHolder* holder) {
    FClient->SetBitmapHolder(holder);
}

TBevelCut TFoldPanel::ClientBevelInner() const {
    return FClient->BevelInner();
}
void TFoldPanel::SetClientBevelInner(TBevelCut bevel) {
    FClient->SetBevelInner(bevel);
}
TBevelCut TFoldPanel::ClientBevelOuter() const {
    return FClient->BevelOuter();
}
void TFoldPanel::SetClientBevelOuter(TBevelCut bevel) {
    FClient->SetBevelOuter(bevel);
}
int TFoldPanel::ClientBevelWidth() const {
    return FClient->BevelWidth();
}
void TFoldPanel::SetClientBevelWidth(int width) {
    FClient->SetBevelWidth(width);
}

// The glyph names tell what a click will do, not the present state: Collaps is shown while
// unfolded, Expand while folded.
const QImage& TFoldPanel::CurrentGlyph() const {
    switch (FCurrentGlyph) {
    case Glyph::Expand:
        return FGlyphExpand;
    case Glyph::ActiveExpand:
        return FActiveExpandGlyph;
    case Glyph::ActiveCollaps:
        return FActiveCollapsGlyph;
    case Glyph::Collaps:
        break;
    }
    return FGlyphCollaps;
}

// The glyph decides the width only when the width is what folds; otherwise the current width
// counts. Either way the result is at least 12, also for a null or tiny glyph.
int TFoldPanel::CollapsedWidth() const {
    const int across = FOrientation == foHorizontal ? FGlyphExpand.width() : width();
    return qMax(12, across);
}

int TFoldPanel::CollapsedHeight() const {
    const int across = FOrientation == foVertical ? FGlyphExpand.height() : height();
    return qMax(12, across);
}

// The whole extent the folded panel needs, frame included. With the default vertical glyph, 41 by
// 12, the base is 12; a single border makes it 14 and one bevel of width 1 makes it 16.
int TFoldPanel::FoldedExtent() const {
    int extent = FOrientation == foHorizontal ? CollapsedWidth() : CollapsedHeight();
    if (BorderStyle() == bsSingle)
        extent += 2;
    if (BevelInner() != bvNone)
        extent += 2 * BevelWidth();
    if (BevelOuter() != bvNone)
        extent += 2 * BevelWidth();
    return extent;
}

// Sets minimum and maximum to the same value, so that a parent layout cannot stretch the strip.
// The earlier limits go into one pair of fields used for both orientations, so ReleaseAxisExtent
// has to run before FOrientation changes or another hold begins.
void TFoldPanel::HoldAxisExtent(int extent) {
    if (FOrientation == foHorizontal) {
        FSavedMinimum = minimumWidth();
        FSavedMaximum = maximumWidth();
        setMinimumWidth(extent);
        setMaximumWidth(extent);
    } else {
        FSavedMinimum = minimumHeight();
        FSavedMaximum = maximumHeight();
        setMinimumHeight(extent);
        setMaximumHeight(extent);
    }
}

void TFoldPanel::ReleaseAxisExtent() {
    if (FOrientation == foHorizontal) {
        setMinimumWidth(FSavedMinimum);
        setMaximumWidth(FSavedMaximum);
    } else {
        setMinimumHeight(FSavedMinimum);
        setMaximumHeight(FSavedMaximum);
    }
}

void TFoldPanel::setFoldStatus(TFoldStatus status) {
    // Asking for the present state does nothing and raises no events, and with folding switched
    // off the state cannot change at all.
    if (!FFolding || status == FFoldStatus)
        return;
    const bool horizontal = FOrientation == foHorizontal;
    // When the glyph sits at the far edge of the fold axis, that edge has to stay in place, so the
    // near edge moves instead. Folding a panel at left 100 from width 200 to 12 gives left 100 -
    // (12 - 200) = 288, and the right edge stays at 300.
    const bool glyphAtFarEdge = horizontal ? (FFoldPosition == fpRightTop || FFoldPosition == fpRightBottom)
                                           : (FFoldPosition == fpLeftBottom || FFoldPosition == fpRightBottom);
    const QRect bounds = geometry();
    auto resizeAlongAxis = [&](int extent) {
        int left = bounds.x(), top = bounds.y(), w = bounds.width(), h = bounds.height();
        if (horizontal) {
            if (glyphAtFarEdge)
                left -= extent - w;
            w = extent;
        } else {
            if (glyphAtFarEdge)
                top -= extent - h;
            h = extent;
        }
        setBounds(left, top, w, h);
    };
    if (status == fsExpanded) {
        if (BeforeExpand)
            BeforeExpand(this);
        FFoldStatus = fsExpanded;
        // The lock has to be off before the resize, or setBounds would put the folded extent back
        // in place of the requested one.
        FCollapsedLock = false;
        // Chosen before SetClientWindowBounds, which measures the strip from the current glyph:
        // the default Collaps glyph for vertical folding is 12 wide, the Expand glyph 41.
        FCurrentGlyph = Glyph::Collaps;
        // The limits come off before the resize, since the folded maximum would otherwise cut it
        // short.
        ReleaseAxisExtent();
        resizeAlongAxis(FExpandedExtent);
        SetClientWindowBounds();
        FClient->show();
    } else {
        if (BeforeCollaps)
            BeforeCollaps(this);
        // Saved while the panel still has its full size. The status changes next, so that
        // setBounds does not take the folded extent for a new expanded one.
        FExpandedExtent = AxisExtent();
        FFoldStatus = fsCollapsed;
        FClient->hide();
        FCurrentGlyph = Glyph::Expand;
        const int extent = FoldedExtent();
        resizeAlongAxis(extent);
        // Held only after the move and resize, and the lock follows last, because setBounds under
        // the lock would keep the full extent.
        HoldAxisExtent(extent);
        FCollapsedLock = true;
    }
    // A provisional hit area at the origin; the next paint moves it to the glyph's real corner.
    FGlyphRect = QRect(QPoint(0, 0), CurrentGlyph().size());
    updateGeometry();
    Invalidate();
    if (status == fsExpanded && AfterExpand)
        AfterExpand(this);
    if (status == fsCollapsed && AfterCollaps)
        AfterCollaps(this);
}

// Bound to the parameter itself, so writing to extent changes the size passed on. While folded to
// a height of 12, a request for 300 by 200 gives 300 by 12.
void TFoldPanel::setBounds(int left, int top, int width, int height) {
    int& extent = FOrientation == foHorizontal ? width : height;
    if (FFoldStatus == fsExpanded && !FCollapsedLock)
        FExpandedExtent = extent;
    if (FCollapsedLock)
        extent = AxisExtent();
    const bool lock = FCollapsedLock;
    // Set during setGeometry so that the resize event it may cause is not recorded as a separate
    // request, then put back as it was.
    FCollapsedLock = true;
    setGeometry(left, top, width, height);
    FCollapsedLock = lock;
    // A hidden panel hears of its new size only when shown; align its client now.
    AlignClient();
}

void TFoldPanel::resizeEvent(QResizeEvent* event) {
    // A layout or a direct resize of an unfolded panel is a requested extent as well.
    if (FFoldStatus == fsExpanded && !FCollapsedLock)
        FExpandedExtent = AxisExtent();
    TPanel::resizeEvent(event);
}

// Gives a parent layout the folded extent or the one to unfold to, so it follows the state after
// updateGeometry. Across the fold axis the current size is kept.
QSize TFoldPanel::sizeHint() const {
    const int extent = FFoldStatus == fsCollapsed ? FoldedExtent() : FExpandedExtent;
    return FOrientation == foHorizontal ? QSize(extent, height()) : QSize(width(), extent);
}

void TFoldPanel::SetFolding(bool folding) {
    if (folding == FFolding)
        return;
    if (folding) {
        FFolding = true;
        FClient->NoFoldOffset = false;
        SetClientWindowBounds();
        Invalidate();
    } else {
        // Unfold while folding is still allowed; the client would stay hidden otherwise.
        FClient->NoFoldOffset = true;
        setFoldStatus(fsExpanded);
        FFolding = false;
        SetClientWindowBounds();
    }
}

void TFoldPanel::setInfoCaption(const QString& caption) {
    if (caption == FInfoCaption)
        return;
    FInfoCaption = caption;
    Invalidate();
}

void TFoldPanel::SetExpandGlyph(const QImage* glyph) {
    if (!glyph || glyph->isNull()) {
        LoadDefaultGlyph(fsExpanded);
    } else {
        FGlyphExpand = glyph->convertToFormat(QImage::Format_RGB32);
        // Marks the glyph as supplied by the caller, so that SetOrientation keeps it instead of
        // loading the default for the new axis.
        FExpandGlyphStored = true;
        FActiveExpandGlyph = TintedFoldGlyph(FGlyphExpand, FFoldActiveColor);
    }
    GlyphChanged();
}

void TFoldPanel::SetCollapsGlyph(const QImage* glyph) {
    if (!glyph || glyph->isNull()) {
        LoadDefaultGlyph(fsCollapsed);
    } else {
        FGlyphCollaps = glyph->convertToFormat(QImage::Format_RGB32);
        FCollapsGlyphStored = true;
        FActiveCollapsGlyph = TintedFoldGlyph(FGlyphCollaps, FFoldActiveColor);
    }
    GlyphChanged();
}

void TFoldPanel::LoadDefaultGlyph(TFoldStatus status) {
    const QString suffix = FOrientation == foHorizontal ? QStringLiteral("_H") : QStringLiteral("_V");
    if (status == fsExpanded) {
        FGlyphExpand = DefaultFoldGlyph(QStringLiteral("EXPAND") + suffix);
        FExpandGlyphStored = false;
        FActiveExpandGlyph = TintedFoldGlyph(FGlyphExpand, FFoldActiveColor);
    } else {
        FGlyphCollaps = DefaultFoldGlyph(QStringLiteral("COLLAPS") + suffix);
        FCollapsGlyphStored = false;
        FActiveCollapsGlyph = TintedFoldGlyph(FGlyphCollaps, FFoldActiveColor);
    }
}

void TFoldPanel::GlyphChanged() {
    SetClientWindowBounds();
    Invalidate();
}

void TFoldPanel::SetSeperated(bool seperated) {
    if (seperated == FSeperated)
        return;
    FSeperated = seperated;
    if (FFolding)
        Invalidate();
}

void TFoldPanel::SetLineStyle(TFoldLineStyle style) {
    if (style == FSeperatorLineStyle)
        return;
    FSeperatorLineStyle = style;
    if (FFolding)
        Invalidate();
}

void TFoldPanel::SetFoldPosition(TFoldPosition position) {
    if (position == FFoldPosition)
        return;
    FFoldPosition = position;
    if (FFolding) {
        AlignClient();
        Invalidate();
    }
}

// Only rebuilds the two hover images; nothing is repainted, so the new tint appears when a hover
// glyph is next drawn.
void TFoldPanel::SetFoldActiveColor(const QColor& color) {
    if (color == FFoldActiveColor)
        return;
    FFoldActiveColor = color;
    FActiveExpandGlyph = TintedFoldGlyph(FGlyphExpand, color);
    FActiveCollapsGlyph = TintedFoldGlyph(FGlyphCollaps, color);
}

void TFoldPanel::SetOrientation(TFoldOrientation orientation) {
    if (orientation == FOrientation)
        return;
    const bool wasFolded = isCollapsed();
    // Unfolding along the old axis releases that axis's limits before FOrientation changes. A
    // folded panel therefore raises its expand and collapse events during this call.
    if (wasFolded)
        setFoldStatus(fsExpanded);
    FExpandedExtent = orientation == foHorizontal ? width() : height();
    FOrientation = orientation;
    // The default glyphs are replaced before folding again, because the folded extent comes from
    // the Expand glyph. With the vertical one still loaded, a horizontal fold would be 41 wide
    // instead of 12.
    if (!FExpandGlyphStored)
        LoadDefaultGlyph(fsExpanded);
    if (!FCollapsGlyphStored)
        LoadDefaultGlyph(fsCollapsed);
    if (wasFolded)
        setFoldStatus(fsCollapsed);
    SetClientWindowBounds();
    Invalidate();
}

void TFoldPanel::FrameChanged() {
    TPanel::FrameChanged();
    if (FClient)
        SetClientWindowBounds();
}

// Works out how much room the client must leave for the glyph: the glyph's size across the fold
// axis, the bevels on that side and 2 pixels for the separator. A 41 by 12 glyph folding
// horizontally, with one bevel of width 1, needs 12 + 1 + 2 = 15.
void TFoldPanel::SetClientWindowBounds() {
    const QImage& glyph = CurrentGlyph();
    int offset = glyph.isNull() ? 0 : (FOrientation == foHorizontal ? glyph.height() : glyph.width());
    if (BevelInner() != bvNone)
        offset += BevelWidth();
    if (BevelOuter() != bvNone)
        offset += BevelWidth();
    if (FFolding && FSeperated)
        offset += 2;
    FClient->GlyphOffset = offset;
    AlignClient();
}

void TFoldPanel::AlignClient() {
    FLayout->setGeometry(contentsRect());
}

// Schedules a repaint and drops the hover and pressed looks, whereas RedrawGlyph paints at once
// and leaves both as they are.
void TFoldPanel::Invalidate() {
    if (FFolding)
        FCurrentGlyph = isExpanded() ? Glyph::Collaps : Glyph::Expand;
    FPressedDrawn = false;
    update();
}

void TFoldPanel::RedrawGlyph() {
    repaint();
}

void TFoldPanel::Paint(QPainter& painter) {
    TPanel::Paint(painter);
    const int w = ClientWidth(), h = ClientHeight();
    // Without bevels the folded strip would have no edge, so a raised one is drawn here. The light
    // lines come last and therefore own the top right and bottom left corner pixels.
    if (FFolding && isCollapsed() && BevelInner() == bvNone && BevelOuter() == bvNone) {
        painter.fillRect(QRect(w - 1, 0, 1, h), ShadowColor());
        painter.fillRect(QRect(0, h - 1, w, 1), ShadowColor());
        painter.fillRect(QRect(0, 0, 1, h), HighlightColor());
        painter.fillRect(QRect(0, 0, w, 1), HighlightColor());
    }
    DrawGlyph(painter);
    if (FPressedDrawn)
        DrawPressedLook(painter);
}

void TFoldPanel::DrawGlyph(QPainter& painter) {
    const QImage& glyph = CurrentGlyph();
    const int gw = glyph.width(), gh = glyph.height(), W = ClientWidth(), H = ClientHeight();
    const bool right = FFoldPosition == fpRightTop || FFoldPosition == fpRightBottom;
    const bool bottom = FFoldPosition == fpLeftBottom || FFoldPosition == fpRightBottom;
    QRect r(right ? W - gw : 0, bottom ? H - gh : 0, gw, gh);
    const int step = (BevelInner() != bvNone ? BevelWidth() : 0) + (BevelOuter() != bvNone ? BevelWidth() : 0);
    // Moves the glyph inwards past the bevels. In a 200 by 100 client area with one bevel of width
    // 1, a 41 by 12 glyph at the bottom right goes from (159, 88) to (158, 87).
    r.translate(right ? -step : step, bottom ? -step : step);
    const int L = r.x(), T = r.y(), R = r.x() + gw, B = r.y() + gh;

    if (!glyph.isNull()) {
        QImage shown = glyph;
        // Taken from the glyph being shown, so hover glyphs work too: olive (128, 128, 0) under
        // the default tint (0, 255, 255) becomes (0, 128, 0) in the corner and the ring alike.
        // Writing to shown detaches it from the stored glyph, which keeps its own colours.
        const QRgb transparent = FoldGlyphTransparentColor(glyph);
        const QRgb brush = Color().rgb();
        for (int y = 0; y < shown.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                if (line[x] == transparent)
                    line[x] = brush;
        }
        painter.drawImage(r.topLeft(), shown);
    }

    if (FFolding && FSeperated) {
        const bool lowered = FSeperatorLineStyle == lsLowered;
        const QColor first = lowered ? ShadowColor() : HighlightColor();
        const QColor second = lowered ? HighlightColor() : ShadowColor();
        auto horizontalLine = [&](int y, int x1, int x2, const QColor& c) {
            painter.fillRect(QRect(qMin(x1, x2), y, qAbs(x2 - x1), 1), c);
        };
        auto verticalLine = [&](int x, int y1, int y2, const QColor& c) {
            painter.fillRect(QRect(x, qMin(y1, y2), 1, qAbs(y2 - y1)), c);
        };
        if (FOrientation == foHorizontal) {
            // The line keeps the same margin at both ends: with L = 1 and W = 200 it runs from 1
            // up to 199, whichever side the glyph is on.
            const int x1 = right ? W - R : L, x2 = right ? R : W - L;
            const int y = bottom ? T : B;
            horizontalLine(y, x1, x2, second);
            horizontalLine(y - 1, x1, x2, first);
        } else {
            const int x = right ? L : R;
            const int y1 = bottom ? H - B : T, y2 = bottom ? B : H - T;
            verticalLine(x, y1, y2, first);
            verticalLine(x + 1, y1, y2, second);
        }
    }
    // Mouse hits are tested against this rectangle, so the clickable area matches what was last
    // painted.
    FGlyphRect = QRect(L, T, gw, gh);

    if (isCollapsed() && !FInfoCaption.isEmpty()) {
        painter.save();
        painter.setFont(FCaptionFont);
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics(FCaptionFont);
        const int h = metrics.height();
        const int textWidth = metrics.horizontalAdvance(FInfoCaption);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        if (FOrientation == foVertical) {
            // Centres the text on the glyph's height: with T = 1, B = 13 and a font height of 11,
            // y is 1 + 1 = 2. A font taller than B starts at the top edge.
            const int y = h > B ? 0 : T + (B - h) / 2;
            const int x = right ? L - (textWidth + 10) : R + 10;
            painter.drawText(QRect(x, y, textWidth, h), flags, FInfoCaption);
        } else if (!bottom) {
            // After the quarter turn the text's height extends to the left of x, so h is added
            // here, while the upward text below extends to the right and subtracts it. With L = 0,
            // R = 12 and h = 10, x is 11 here and 1 there, and both cover 1 to 11.
            const int x = h < R ? L + (R + h) / 2 : R;
            painter.translate(x, B + 10);
            painter.rotate(90); // runs downwards, the letters' tops facing right
            painter.drawText(QRect(0, 0, textWidth, h), flags, FInfoCaption);
        } else {
            const int x = h < R ? L + (R - h) / 2 : 0;
            painter.translate(x, T - 10);
            painter.rotate(-90); // runs upwards
            painter.drawText(QRect(0, 0, textWidth, h), flags, FInfoCaption);
        }
        painter.restore();
    }
}

void TFoldPanel::DrawPressedLook(QPainter& painter) const {
    // Relies on the rectangle DrawGlyph has just set, so it must run after it. Shrinking by one
    // pixel leaves out the glyph's outer ring.
    const QRect p = FGlyphRect.adjusted(1, 1, -1, -1);
    // Outline from (p.left + 1, p.top + 1) to (p.right, p.bottom), right and bottom exclusive.
    const QRect outline(p.x() + 1, p.y() + 1, p.width() - 1, p.height() - 1);
    painter.setPen(ShadowColor());
    painter.setBrush(Qt::NoBrush);
    // drawRect with a thin pen covers one pixel more than the given width and height, hence the
    // reduction. For a 12 by 41 glyph at the origin the outline covers columns 2 to 10 and rows 2
    // to 39.
    painter.drawRect(outline.adjusted(0, 0, -1, -1));
    QRect frame = p;
    Frame3D(painter, frame, ShadowColor(), HighlightColor(), 1);
}

void TFoldPanel::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint clientPos) {
    if (button == Qt::LeftButton) {
        // Kept for presses outside the glyph too, so that MouseUp can reject a press that began
        // elsewhere and ended on the glyph.
        FPressPoint = clientPos;
        if (FFolding && FGlyphRect.contains(clientPos)) {
            FPressedDrawn = true;
            FButtonHeld = true;
            RedrawGlyph();
        }
    }
    TPanel::MouseDown(button, shift, clientPos);
}

void TFoldPanel::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint clientPos) {
    if (button == Qt::LeftButton && FFolding) {
        // Both press and release must lie on the glyph. The flag is set before the base handler
        // runs, so that a Click raised from there is taken as a fold click.
        if (FGlyphRect.contains(FPressPoint) && FGlyphRect.contains(clientPos))
            FFoldClickPending = true;
        FButtonHeld = false;
        if (FPressedDrawn) {
            FPressedDrawn = false;
            RedrawGlyph();
        }
    }
    TPanel::MouseUp(button, shift, clientPos);
    // A release that completes no click must not leave a click waiting.
    FFoldClickPending = false;
}

void TFoldPanel::Click() {
    if (FFoldClickPending) {
        // Cleared before the handlers run, so that a nested Click is not taken for a second fold.
        // A fold click does not reach TPanel::Click.
        FFoldClickPending = false;
        FoldClick();
    } else {
        TPanel::Click();
    }
}

void TFoldPanel::FoldClick() {
    bool doFoldAction = true;
    // The handler sees the state before the change and may set doFoldAction to false to keep it.
    if (OnFoldClick)
        OnFoldClick(this, FFoldStatus, doFoldAction);
    if (doFoldAction)
        setFoldStatus(isExpanded() ? fsCollapsed : fsExpanded);
}

void TFoldPanel::MouseMove(Qt::KeyboardModifiers shift, QPoint clientPos) {
    if (FFolding) {
        Glyph wanted;
        if (FGlyphRect.contains(clientPos)) {
            wanted = isExpanded() ? Glyph::ActiveCollaps : Glyph::ActiveExpand;
            TFoldMouseTimer::instance().arm(this);
        } else {
            wanted = isExpanded() ? Glyph::Collaps : Glyph::Expand;
        }
        // Repaints only when the glyph changes, not on every move. If the button is still held,
        // the switch also brings back the pressed look that Invalidate may have cleared.
        if (wanted != FCurrentGlyph) {
            FCurrentGlyph = wanted;
            FPressedDrawn = FButtonHeld;
            RedrawGlyph();
        }
    }
    TPanel::MouseMove(shift, clientPos);
}

// Leaves the hover glyph as it is; OnMouseTimer restores the normal one at its next tick.
void TFoldPanel::leaveEvent(QEvent* event) {
    if (FFolding)
        RedrawGlyph();
    TPanel::leaveEvent(event);
}

void TFoldPanel::OnMouseTimer() {
    // widgetAt returns the innermost widget, so a pointer over the client window counts as having
    // left. While it is over the panel itself the timer keeps running, and MouseMove picks the
    // glyph.
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    if (under == this)
        return;
    TFoldMouseTimer::instance().release();
    Invalidate();
}
