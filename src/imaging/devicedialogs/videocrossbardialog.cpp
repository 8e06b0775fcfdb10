/*
 * Fills two linked boxes from the device's crossbar and sends the user's choice of input to it. A
 * change of output runs fillInputs(), which asks the controls again what that output can take and
 * what is routed to it. A change of input calls route() straight from the connection made in the
 * constructor, so no state is kept besides the boxes themselves.
 */
#include "imaging/devicedialogs/videocrossbardialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace platform::capture;

QString TVideoCrossbarDialog::ConnectorName(int physicalType) {
    switch (physicalType) {
    case ConnectorVideoTuner:
        return QStringLiteral("Video Tuner");
    case ConnectorVideoComposite:
        return QStringLiteral("Video Composite");
    case ConnectorVideoSVideo:
        return QStringLiteral("Video SVideo");
    case ConnectorVideoUsb:
        return QStringLiteral("Video USB");
    case ConnectorVideoDecoder:
        return QStringLiteral("Video Decoder");
    case ConnectorVideoBlack:
        return QStringLiteral("Video Black");
    default:
        return QStringLiteral("Video Input");
    }
}

TVideoCrossbarDialog::TVideoCrossbarDialog(DeviceControls& controls, QWidget* parent)
    : QDialog(parent), m_controls(controls), m_outputs(new QComboBox(this)), m_inputs(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Video Crossbar"));
    const auto counts = m_controls.crossbarPinCounts();
    // Pins are added from 0 without gaps, so an output's row is also its pin number; fillInputs()
    // and route() both rely on that. Without pin counts the loop never runs and the box stays
    // empty.
    for (int output = 0; counts && output < counts->first; ++output) {
        const auto pin = m_controls.pinInfo(false, output);
        m_outputs->addItem(QStringLiteral("%1: %2").arg(output).arg(ConnectorName(pin ? pin->physicalType : 0)));
    }
    fillInputs();
    connect(m_outputs, &QComboBox::currentIndexChanged, this, [this] { fillInputs(); });
    // Input rows skip pins the output cannot take, so the pin number comes from the item data.
    // With inputs 0 and 2 routable, row 1 routes pin 2.
    connect(m_inputs, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0)
            m_controls.route(m_outputs->currentIndex(), m_inputs->itemData(row).toInt());
    });
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Output"), m_outputs);
    form->addRow(QStringLiteral("Input"), m_inputs);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TVideoCrossbarDialog::fillInputs() {
    // clear(), the first addItem(), which selects row 0, and setCurrentIndex() would each signal a
    // change of input. Unblocked, merely looking at another output would reroute it.
    const QSignalBlocker blocker(m_inputs);
    m_inputs->clear();
    const int output = m_outputs->currentIndex();
    const auto counts = m_controls.crossbarPinCounts();
    if (output < 0 || !counts)
        return;
    const auto routed = m_controls.routedInput(output);
    for (int input = 0; input < counts->second; ++input) {
        if (!m_controls.canRoute(output, input))
            continue;
        const auto pin = m_controls.pinInfo(true, input);
        m_inputs->addItem(QStringLiteral("%1: %2").arg(input).arg(ConnectorName(pin ? pin->physicalType : 0)), input);
        // The row just added is the last one, which is count() - 1 and not the pin number, because
        // of the skipped pins.
        if (routed && *routed == input)
            m_inputs->setCurrentIndex(m_inputs->count() - 1);
    }
}
