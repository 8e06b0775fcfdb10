/*
 * Builds a strip of camera buttons and turns their mouse and click signals into command strings,
 * sent out through the one signal CommandChosen. AddCameraButton wires press and release of the
 * six picture buttons; the constructor wires the scan box and the two output buttons itself. The
 * strip knows neither the connection nor the chosen camera: the receiver adds what is missing and
 * sends. FitToContents sizes the text buttons and has to run again after a caption change.
 */
#include "unilet/app/cameracontrols.h"

#include "unilet/app/imagebutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace unilet {

namespace {

constexpr int AuxiliaryOutputs = 8;
// Room beside an on or off button's text, inside what the style keeps for its frame.
constexpr int ButtonTextMargin = 3;

} // namespace

TCameraControls::TCameraControls(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // The last argument tells the arrows, which untick the scan box, from the zoom buttons, which
    // leave it as it is. The press handler reads AutoScanCheckBox when it runs, so the buttons can
    // be made before the box.
    GoLeftButton = AddCameraButton("GoLeftButton", "向左", Qt::LeftArrow, "", "GoLeft", true);
    GoRightButton = AddCameraButton("GoRightButton", "向右", Qt::RightArrow, "", "GoRight", true);
    GoUpButton = AddCameraButton("GoUpButton", "向上", Qt::UpArrow, "", "GoUp", true);
    GoDownButton = AddCameraButton("GoDownButton", "向下", Qt::DownArrow, "", "GoDown", true);
    suiImageButton1 = AddCameraButton("suiImageButton1", "特写", Qt::NoArrow, "+", "GoZoomIn", false);
    suiImageButton2 = AddCameraButton("suiImageButton2", "广角", Qt::NoArrow, "-", "GoZoomOut", false);

    AutoScanCheckBox = new QCheckBox(this);
    AutoScanCheckBox->setObjectName(QStringLiteral("AutoScanCheckBox"));
    AssIndexList = new QComboBox(this);
    AssIndexList->setObjectName(QStringLiteral("AssIndexList"));
    for (int output = 1; output <= AuxiliaryOutputs; ++output)
        AssIndexList->addItem(QString::number(output));
    AssOpenButton = new QPushButton(this);
    AssOpenButton->setObjectName(QStringLiteral("AssOpenButton"));
    AssCloseButton = new QPushButton(this);
    AssCloseButton->setObjectName(QStringLiteral("AssCloseButton"));
    for (QWidget* control : {static_cast<QWidget*>(AutoScanCheckBox), static_cast<QWidget*>(AssIndexList),
                             static_cast<QWidget*>(AssOpenButton), static_cast<QWidget*>(AssCloseButton)})
        layout->addWidget(control);
    FitToContents();

    // The signal toggled would also fire when an arrow press unticks the box, and would send a
    // stop right after the arrow's own command.
    connect(AutoScanCheckBox, &QCheckBox::clicked, this, [this](bool ticked) {
        emit CommandChosen(ticked ? QStringLiteral("GoAutoScan") : QStringLiteral("GoAutoScanStop"));
    });
    // List rows count from 0 and outputs from 1: row 2 gives "3", so the on button sends
    // "GoAssOpen~3".
    const auto output = [this] { return QString::number(AssIndexList->currentIndex() + 1); };
    connect(AssOpenButton, &QPushButton::clicked, this,
            [this, output] { emit CommandChosen(QStringLiteral("GoAssOpen~") + output()); });
    connect(AssCloseButton, &QPushButton::clicked, this,
            [this, output] { emit CommandChosen(QStringLiteral("GoAssClose~") + output()); });
}

void TCameraControls::FitToContents() {
    // The style would give each one-character button the width of a dialog's button.
    for (QPushButton* button : {AssOpenButton, AssCloseButton}) {
        QStyleOptionButton option;
        option.initFrom(button);
        // A sample rectangle of 92 by 23 pixels: what the style does not leave for its contents is
        // the width of the frame.
        option.rect = QRect(0, 0, CameraButtonSize * 4, CameraButtonSize);
        const int around =
            option.rect.width() - style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        // With a frame share of 8 a text of 13 pixels gives 13 + 8 + 6 = 27; a text of 5 would
        // give 19 and is raised to the square's 23.
        button->setFixedWidth(std::max(CameraButtonSize, button->fontMetrics().horizontalAdvance(button->text()) +
                                                             around + 2 * ButtonTextMargin));
    }
    // Comes last, because the hint includes the button widths just set.
    setFixedWidth(sizeHint().width());
}

TImageButton* TCameraControls::AddCameraButton(const char* name, const char* hint, Qt::ArrowType arrow,
                                               const char* text, const char* command, bool stopsAutoScan) {
    auto* button = new TImageButton(this);
    button->setObjectName(QLatin1StringView(name));
    button->setFixedSize(CameraButtonSize, CameraButtonSize);
    button->setToolTip(QString::fromUtf8(hint));
    button->setArrowType(arrow);
    button->setText(QLatin1StringView(text));
    // The lambda keeps its own QString, so it does not depend on the pointer passed in.
    const QString pressed = QLatin1StringView(command);
    connect(button, &TImageButton::MouseDown, this, [this, pressed, stopsAutoScan] {
        emit CommandChosen(pressed);
        // Set from code, the box raises no click: no "GoAutoScanStop" goes out.
        if (stopsAutoScan)
            AutoScanCheckBox->setChecked(false);
    });
    connect(button, &TImageButton::MouseUp, this, [this] { emit CommandChosen(QStringLiteral("GoStop")); });
    layout()->addWidget(button);
    return button;
}

} // namespace unilet
