#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBorderStyle { bsNone, bsSingle };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, QString& Key)>;

// The plain panel the forms are built of: a colour, a caption and the classic
// frame (outer bevel, border, inner bevel), optionally inside a one-pixel single
// border. Coordinates given to Paint and to the mouse events are client
// coordinates: they start inside the single border. The contents margins of
// the widget always equal the frame, so children laid out in contentsRect()
// sit where aligned controls of a panel sit. Main thread only.
class TPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut bevel);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut bevel);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle style);

    // The client rectangle in widget coordinates (inside the single border).
    QRect ClientRect() const;
    int ClientWidth() const { return ClientRect().width(); }
    int ClientHeight() const { return ClientRect().height(); }

    TNotifyEvent OnClick, OnDblClick, OnResize, OnEnter, OnExit;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Draws the frame (outer bevel, border in Color, inner bevel) from the
    // client rectangle inwards; the painter works in client coordinates.
    void DrawFrame(QPainter& painter) const;
    // Width of the frame inside the client rectangle: bevels and border width.
    int FrameWidth() const;

protected:
    // Paints the client area; the painter is translated to client coordinates
    // and clipped to the client rectangle.
    virtual void Paint(QPainter& painter);
    // The caption, single line, vertically centred, aligned by Alignment.
    void DrawCaption(QPainter& painter) const;
    // A press and a release inside the panel, as the class library's click.
    virtual void Click();
    // A left press and release; the default handling raises Click.
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint clientPos);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint clientPos);
    virtual void MouseMove(Qt::KeyboardModifiers shift, QPoint clientPos);
    // Called after a bevel, border or border width changed the frame.
    virtual void FrameChanged();

    QColor ShadowColor() const;
    QColor HighlightColor() const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateMargins();
    QPoint ToClient(QPoint widgetPos) const { return widgetPos - ClientRect().topLeft(); }

    QColor FColor;
    QString FCaption;
    TAlignment FAlignment = taCenter;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TBorderStyle FBorderStyle = bsNone;
    bool FLeftPressed = false;
};

// Frame3D of the class library: Width rings, each with its top and left edges
// in TopColor and its bottom and right edges in BottomColor; Rect shrinks by
// one pixel per ring. Rect is in the painter's coordinates.
void Frame3D(QPainter& painter, QRect& rect, const QColor& topColor, const QColor& bottomColor, int width);
