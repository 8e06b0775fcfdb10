#pragma once

#include <QWidget>

class QScrollArea;
class QToolButton;

namespace unilet {

// A row of controls that keeps their own sizes in a place narrower than they are: the part that fits shows, and
// arrows at both ends, shown only then, move the row, as a tab strip's arrows move its tabs. Nothing is squeezed
// or cut for good.
// Main thread only.
class TScrolledRow : public QWidget {
    Q_OBJECT
public:
    explicit TScrolledRow(QWidget* row, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowArrowsWhenNeeded();
    void Move(int direction);

    QScrollArea* FArea;
    QToolButton* FBack;
    QToolButton* FForward;
};

} // namespace unilet
