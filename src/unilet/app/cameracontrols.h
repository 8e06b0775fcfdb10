#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace unilet {

class TImageButton;

// The camera controls of the window's remote panel: the four arrows, close-up
// and wide angle (picture buttons named after their components, with hints),
// the automatic scan box, the auxiliary output list ("1" to "8") and its on
// and off buttons. Each control asks for a camera command, to which the window
// adds the camera's suffix:
//   arrows and zoom: pressed with any mouse button "GoLeft", "GoRight", "GoUp",
//     "GoDown", "GoZoomIn", "GoZoomOut", released "GoStop"; an arrow also
//     unticks the scan box, which sends nothing;
//   scan box clicked: "GoAutoScan" when it is now ticked, else "GoAutoScanStop";
//   on and off: "GoAssOpen~" and "GoAssClose~" with the chosen output.
// Main thread only.
class TCameraControls : public QWidget {
    Q_OBJECT
public:
    // The arrow and zoom buttons are square: the strip's 29 pixels less its bevel and the margins.
    static constexpr int CameraButtonSize = 23;

    explicit TCameraControls(QWidget* parent = nullptr);

    // Takes the width that shows every control whole at its own size; called
    // after the captions change.
    void FitToContents();

    TImageButton* GoLeftButton;
    TImageButton* GoRightButton;
    TImageButton* GoUpButton;
    TImageButton* GoDownButton;
    // Zoom in (close-up) and zoom out (wide angle).
    TImageButton* suiImageButton1;
    TImageButton* suiImageButton2;
    QCheckBox* AutoScanCheckBox;
    QComboBox* AssIndexList;
    QPushButton* AssOpenButton;
    QPushButton* AssCloseButton;

signals:
    // A camera command without the camera's suffix.
    void CommandChosen(const QString& command);

private:
    TImageButton* AddCameraButton(const char* name, const char* hint, Qt::ArrowType arrow, const char* text,
                                  const char* command, bool stopsAutoScan);
};

} // namespace unilet
