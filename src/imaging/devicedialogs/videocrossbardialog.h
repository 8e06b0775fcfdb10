#pragma once

#include "platform/capture/devicecontrols.h"

#include <QDialog>

class QComboBox;

// "Video Crossbar": the crossbar's output pins and, for the chosen output,
// the input pins it can take, the routed one chosen. Choosing an input
// routes it at once.
//
// Threads: main thread; the controls' owner must outlive the dialog.
class TVideoCrossbarDialog : public QDialog {
    Q_OBJECT
public:
    TVideoCrossbarDialog(platform::capture::DeviceControls& controls, QWidget* parent = nullptr);

    QComboBox* outputBox() const { return m_outputs; }
    QComboBox* inputBox() const { return m_inputs; }

    // Display names of the connector types.
    static QString ConnectorName(int physicalType);

private:
    void fillInputs();

    platform::capture::DeviceControls& m_controls;
    QComboBox* m_outputs;
    QComboBox* m_inputs;
};
