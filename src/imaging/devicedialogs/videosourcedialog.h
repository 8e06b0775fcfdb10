#pragma once

#include "platform/capture/devicecontrols.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QSlider;

// "Video Source": one row per picture adjustment and camera control the
// device has, with a slider over its range and, where the device has one, an
// "Auto" box for its automatic mode. Every change goes to the device at once;
// the dialog only closes.
//
// Threads: main thread; the controls' owner must outlive the dialog.
class TVideoSourceDialog : public QDialog {
    Q_OBJECT
public:
    TVideoSourceDialog(platform::capture::DeviceControls& controls, QWidget* parent = nullptr);

    // The slider and auto box of a property; null when the device lacks it.
    QSlider* procAmpSlider(int property) const;
    QCheckBox* procAmpAuto(int property) const;
    QSlider* cameraControlSlider(int property) const;
    QCheckBox* cameraControlAuto(int property) const;

private:
    struct Row {
        bool camera = false;
        int property = 0;
        QSlider* slider = nullptr;
        QCheckBox* automatic = nullptr;
    };
    void addRow(class QFormLayout* layout, bool camera, int property, const QString& label);
    void apply(const Row& row);
    const Row* find(bool camera, int property) const;

    platform::capture::DeviceControls& m_controls;
    std::vector<Row> m_rows;
};
