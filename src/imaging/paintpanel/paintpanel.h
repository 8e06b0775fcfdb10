#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

// A small white label: a main name and, below it, text lines, sized to its
// text. It is dragged with the left button and tells its owner through
// OnSelectedEvent when it is clicked while not selected; the owner decides
// and sets Selected, the panel never selects itself.
//
// Threads: a window control of the main thread; every member, Modify
// included, is called there.
class TPaintPanel : public QWidget {
public:
    explicit TPaintPanel(QWidget* parent = nullptr);

    int Margin_Left() const { return FMargin_Left; }
    int Margin_Top() const { return FMargin_Top; }
    int Margin_Right() const { return FMargin_Right; }
    int Margin_Bottom() const { return FMargin_Bottom; }
    const QString& MainName() const { return FMainName; }
    bool ShowAll() const { return FShowAll; }
    bool Selected() const { return FSelected; }
    bool Dragging() const { return FDragging; }
    const QStringList& Lines() const { return FLines; }

    // Negative and unchanged margins are ignored; a new one resizes the panel.
    void SetF_Margin_Left(int value);
    void SetF_Margin_Top(int value);
    void SetF_Margin_Right(int value);
    void SetF_Margin_Bottom(int value);
    void SetF_MainName(const QString& value);
    void SetF_ShowAll(bool value);
    void SetF_Selected(bool value);

    // Appends a line and resizes; returns its index.
    int Add(const QString& text);
    int GetStrCount() const { return int(FLines.size()); }
    // Replaces line index when it exists (resize and immediate repaint); otherwise nothing.
    void Modify(int index, const QString& text);
    // Client size := the text block (the main name, and the lines while ShowAll) plus the margins.
    void ReAdjustSize();
    // Paints at once, background included.
    void xPaint();

    // The panel's own mouse handlers, also reached through its mouse events.
    void F_OnMouseDown(Qt::MouseButton button, int x, int y);
    void F_OnMouseMove(int x, int y);
    void F_OnMouseUp(Qt::MouseButton button, int x, int y);

    // Raised with the panel when the left button goes down while it is not selected.
    std::function<void(TPaintPanel* sender)> OnSelectedEvent;

    static constexpr int DefaultMargin = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setMargin(int& margin, int value);
    void drawText(class QPainter& painter) const;
    void drawFrame(class QPainter& painter, bool fillWhite) const;

    int GrabX = 0;
    int GrabY = 0;
    bool FDragging = false;
    QStringList FLines;
    int FMargin_Left = DefaultMargin;
    int FMargin_Top = DefaultMargin;
    int FMargin_Right = DefaultMargin;
    int FMargin_Bottom = DefaultMargin;
    QString FMainName = QStringLiteral("Vantrell");
    bool FShowAll = true;
    bool FSelected = false;
    // Set by xPaint for the one paint it asks for: frame first over a white fill, then the text.
    bool immediatePaint = false;
};
