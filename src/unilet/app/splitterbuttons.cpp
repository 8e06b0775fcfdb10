/*
 * Builds a two-column grid of buttons and turns each click into a text command on the
 * CommandClicked signal. AddButton creates a button, connects it to ButtonClick and records it in
 * FButtons and, when grouped, in FGroup. ButtonClick uses FGroup to put the other buttons up
 * before it emits the command.
 */
#include "unilet/app/splitterbuttons.h"

#include <QGridLayout>
#include <QToolButton>

namespace unilet {

namespace {

constexpr int LargeButtonPixels = 36;
constexpr int NumberedButtonPixels = 30;
constexpr int NumberedButtons = 16;
constexpr int Columns = 2;

} // namespace

TSplitterButtons::TSplitterButtons(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    struct TLayoutButton {
        const char* name;
        const char* text;
        const char* command;
        bool grouped;
    };
    const TLayoutButton large[] = {
        {"AA544", "544", "Len~544", true},
        {"AA533", "533", "Len~533", true},
        {"AA522", "522", "Len~522", true},
        {"AAPP", "PP", "Len~500", false},
    };
    // One count runs through both loops: AA1 gets position 4, which is row 2, column 0, and AA16
    // gets position 19, which is row 9, column 1.
    int position = 0;
    for (const TLayoutButton& button : large) {
        grid->addWidget(AddButton(QLatin1StringView(button.name), QLatin1StringView(button.text),
                                  QLatin1StringView(button.command), LargeButtonPixels, button.grouped),
                        position / Columns, position % Columns);
        ++position;
    }
    for (int number = 1; number <= NumberedButtons; ++number) {
        grid->addWidget(AddButton(QStringLiteral("AA%1").arg(number), QString::number(number),
                                  QStringLiteral("Len~%1").arg(number), NumberedButtonPixels, true),
                        position / Columns, position % Columns);
        ++position;
    }
    // Position is now 20, so the empty row 11 gets the stretch and takes up spare height below the
    // buttons.
    grid->setRowStretch(position / Columns + 1, 1);
    // setChecked does not emit clicked, so the starting state sends no command.
    FButtons.first()->setChecked(true);
}

QToolButton* TSplitterButtons::AddButton(const QString& name, const QString& text, const QString& command, int size,
                                         bool grouped) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setFixedSize(size, size);
    button->setAutoRaise(true);
    // A button outside the group is not checkable, so it never stays down.
    button->setCheckable(grouped);
    connect(button, &QToolButton::clicked, this,
            [this, button, command, grouped] { ButtonClick(button, command, grouped); });
    FButtons.append(button);
    if (grouped)
        FGroup.append(button);
    return button;
}

void TSplitterButtons::ButtonClick(QToolButton* button, const QString& command, bool grouped) {
    // Qt toggles a checkable button before it emits clicked, so this is the state after the click.
    // A button that was down is now up, and the others are up already.
    if (grouped && button->isChecked()) {
        for (QToolButton* other : FGroup)
            if (other != button)
                other->setChecked(false);
    }
    // Emitted for every click, including one that puts its button up.
    emit CommandClicked(command);
}

} // namespace unilet
