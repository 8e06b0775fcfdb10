#pragma once

#include "desktop/ui/panel.h"

#include <QFont>
#include <QImage>

#include <functional>

class TBitmapHolder;
class TFoldPanelClient;
class QLayout;

enum TFoldStatus { fsExpanded, fsCollapsed };
enum TFoldPosition { fpLeftTop, fpRightTop, fpLeftBottom, fpRightBottom };
enum TFoldOrientation { foHorizontal, foVertical };
enum TFoldLineStyle { lsLowered, lsRaised };

using TFoldClickEvent = std::function<void(QObject* Sender, TFoldStatus Status, bool& DoFoldAction)>;

// A panel that folds away to a narrow strip and unfolds again with a click on
// the glyph in one of its corners. Its content lives on the client window,
// which is hidden while folded; widgets given the fold panel as parent are
// moved onto the client window. foHorizontal folds the width, foVertical the
// height. While folded the extent along the fold axis is held, also against
// a parent layout. All fold panels of the process share one 300 ms hover
// timer. Main thread only.
class TFoldPanel : public TPanel {
    Q_OBJECT
public:
    explicit TFoldPanel(QWidget* parent = nullptr);
    ~TFoldPanel() override;

    TFoldStatus FoldStatus() const { return FFoldStatus; }
    void setFoldStatus(TFoldStatus status);
    bool Folding() const { return FFolding; }
    void SetFolding(bool folding);
    // The text drawn beside the glyph while folded (the panel's own caption is not shown).
    QString Caption() const { return FInfoCaption; }
    void setInfoCaption(const QString& caption);
    void SetCaption(const QString& caption) { setInfoCaption(caption); }
    QFont CaptionFont() const { return FCaptionFont; }
    void SetCaptionFont(const QFont& font) { FCaptionFont = font; }
    const QImage& GlyphExpand() const { return FGlyphExpand; }
    // None or an empty picture restores the default glyph of the orientation.
    void SetExpandGlyph(const QImage* glyph);
    const QImage& GlyphCollaps() const { return FGlyphCollaps; }
    void SetCollapsGlyph(const QImage* glyph);
    bool ExpandGlyphStored() const { return FExpandGlyphStored; }
    bool CollapsGlyphStored() const { return FCollapsGlyphStored; }
    bool Seperated() const { return FSeperated; }
    void SetSeperated(bool seperated);
    TFoldLineStyle SeperatorLineStyle() const { return FSeperatorLineStyle; }
    void SetLineStyle(TFoldLineStyle style);
    TFoldPosition FoldPosition() const { return FFoldPosition; }
    void SetFoldPosition(TFoldPosition position);
    QColor FoldActiveColor() const { return FFoldActiveColor; }
    void SetFoldActiveColor(const QColor& color);
    TFoldOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TFoldOrientation orientation);

    const QImage& GetBitmap() const;
    void SetBitmap(const QImage* bitmap);
    TBitmapHolder* GetBitmapHolder() const;
    void SetBitmapHolder(TBitmapHolder* holder);

    int CollapsedWidth() const;
    int CollapsedHeight() const;
    // The extent along the fold axis restored by unfolding.
    int ExpandedExtent() const { return FExpandedExtent; }

    TBevelCut ClientBevelInner() const;
    void SetClientBevelInner(TBevelCut bevel);
    TBevelCut ClientBevelOuter() const;
    void SetClientBevelOuter(TBevelCut bevel);
    int ClientBevelWidth() const;
    void SetClientBevelWidth(int width);

    void Expand() { setFoldStatus(fsExpanded); }
    void Collaps() { setFoldStatus(fsCollapsed); }
    bool isExpanded() const { return FFoldStatus == fsExpanded; }
    bool isCollapsed() const { return FFoldStatus == fsCollapsed; }
    TFoldPanelClient* GetClientWindow() const { return FClient; }
    QWidget* GetControl(int index);
    int GetControlCount();
    QObject* GetComponent(int index) const;
    int GetComponentCount() const;
    // A point of control's client coordinates in this panel's client coordinates.
    QPoint MakeLocalPoint(QWidget* control, int x, int y) const;
    // Moves and sizes the panel (client coordinates of its parent); while
    // folded the extent along the fold axis stays as it is.
    void setBounds(int left, int top, int width, int height);
    void SetClientWindowBounds();
    // Where the glyph was last drawn, in client coordinates: its hit area.
    QRect GlyphRect() const { return FGlyphRect; }
    // The glyph on screen now: a normal or a hover glyph.
    const QImage& CurrentGlyph() const;

    TFoldClickEvent OnFoldClick;
    TNotifyEvent BeforeExpand, AfterExpand, BeforeCollaps, AfterCollaps;

    QSize sizeHint() const override;

protected:
    // The glyph click: asks OnFoldClick, then flips the state unless refused.
    virtual void FoldClick();
    void Paint(QPainter& painter) override;
    void Click() override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint clientPos) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint clientPos) override;
    void MouseMove(Qt::KeyboardModifiers shift, QPoint clientPos) override;
    void FrameChanged() override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    friend class TFoldMouseTimer;
    enum class Glyph { Expand, Collaps, ActiveExpand, ActiveCollaps };

    void LoadDefaultGlyph(TFoldStatus status);
    void GlyphChanged();
    void DrawGlyph(QPainter& painter);
    void DrawPressedLook(QPainter& painter) const;
    // Repaints with the normal glyph of the state, as a full repaint does.
    void Invalidate();
    // Repaints the glyph as it is now (hover or pressed), outside a full repaint.
    void RedrawGlyph();
    void OnMouseTimer();
    void BindClientEvents();
    int FoldedExtent() const;
    int AxisExtent() const { return FOrientation == foHorizontal ? width() : height(); }
    void HoldAxisExtent(int extent);
    void ReleaseAxisExtent();
    void AlignClient();
    // Moves widgets given the fold panel as parent onto the client window.
    void AdoptControls();

    TFoldPanelClient* FClient = nullptr;
    QLayout* FLayout = nullptr;
    TFoldStatus FFoldStatus = fsCollapsed;
    bool FCollapsedLock = false;
    Glyph FCurrentGlyph = Glyph::Collaps;
    QImage FGlyphExpand, FGlyphCollaps, FActiveExpandGlyph, FActiveCollapsGlyph;
    bool FExpandGlyphStored = true;
    bool FCollapsGlyphStored = true;
    QColor FFoldActiveColor = QColor(0, 255, 255);
    TFoldPosition FFoldPosition = fpLeftTop;
    bool FPressedDrawn = false;
    bool FSeperated = true;
    TFoldLineStyle FSeperatorLineStyle = lsLowered;
    QRect FGlyphRect;
    QPoint FPressPoint;
    int FExpandedExtent = 0;
    QString FInfoCaption;
    QFont FCaptionFont;
    bool FFolding = true;
    bool FFoldClickPending = false;
    TFoldOrientation FOrientation = foVertical;
    bool FButtonHeld = false;
    // Size limits along the fold axis that the form had before folding.
    int FSavedMinimum = 0;
    int FSavedMaximum = QWIDGETSIZE_MAX;
};
