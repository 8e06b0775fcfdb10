#pragma once

#include "platform/capture/captureformat.h"

#include <QDialog>

#include <vector>

class QComboBox;

// "Video Format": the frame sizes and frame rates the device lists, with the
// current format chosen; Ok takes the chosen one (chosenFormat()), which the
// caller applies.
//
// Threads: main thread.
class TVideoFormatDialog : public QDialog {
    Q_OBJECT
public:
    TVideoFormatDialog(const std::vector<platform::capture::PixelFormatEntry>& formats,
                       const platform::capture::CaptureFormat& current, QWidget* parent = nullptr);

    platform::capture::CaptureFormat chosenFormat() const;
    QComboBox* sizeBox() const { return m_sizes; }
    QComboBox* rateBox() const { return m_rates; }

private:
    void fillRates();

    std::vector<platform::capture::FrameSizeEntry> m_sizeEntries;
    platform::capture::CaptureFormat m_current;
    QComboBox* m_sizes;
    QComboBox* m_rates;
};
