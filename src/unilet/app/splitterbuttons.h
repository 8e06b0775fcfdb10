#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QToolButton;

namespace unilet {

// The splitter buttons of the window's control page: AA544, AA533, AA522 and
// AAPP (36 by 36 pixels), then AA1 to AA16 (30 by 30) in two columns, numbered
// left to right and top to bottom. A click asks the server's video splitter
// for a layout: "Len~544", "Len~533", "Len~522", "Len~500" and "Len~1" to
// "Len~16".
//
// All but AAPP form one group in which at most one button is down and all may
// be up: a click puts its button down and the others up, or puts it up when it
// was down. AA544 is down at start. Main thread only.
class TSplitterButtons : public QWidget {
    Q_OBJECT
public:
    explicit TSplitterButtons(QWidget* parent = nullptr);

    // The buttons, in their order above; each is named after its component.
    QList<QToolButton*> Buttons() const { return FButtons; }

signals:
    // The command of the button clicked, for the server's splitter.
    void CommandClicked(const QString& command);

private:
    QToolButton* AddButton(const QString& name, const QString& text, const QString& command, int size, bool grouped);
    void ButtonClick(QToolButton* button, const QString& command, bool grouped);

    QList<QToolButton*> FButtons;
    QList<QToolButton*> FGroup;
};

} // namespace unilet
