/*
 * Builds a slider row for each property the controls report, and writes each change back through
 * them. The constructor tries every known property with addRow(), which leaves out those the
 * device does not answer for and connects the rest to apply(). m_rows keeps the widgets so that
 * the accessors can look them up by kind and number through find().
 */
#include "imaging/devicedialogs/videosourcedialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using platform::capture::ControlFlagAuto;
using platform::capture::ControlFlagManual;

namespace {

// A name's position here and in CameraNames is the property number passed to the controls, so
// reordering the names would attach them to the wrong properties.
const std::array<const char*, 10> ProcAmpNames{"Brightness",     "Contrast", "Hue",          "Saturation",
                                               "Sharpness",      "Gamma",    "Color Enable", "White Balance",
                                               "Backlight Comp", "Gain"};
const std::array<const char*, 7> CameraNames{"Pan", "Tilt", "Roll", "Zoom", "Exposure", "Iris", "Focus"};

} // namespace

TVideoSourceDialog::TVideoSourceDialog(platform::capture::DeviceControls& controls, QWidget* parent)
    : QDialog(parent), m_controls(controls) {
    setWindowTitle(QStringLiteral("Video Source"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (int property = 0; property < int(ProcAmpNames.size()); ++property)
        addRow(form, false, property, QString::fromLatin1(ProcAmpNames[std::size_t(property)]));
    for (int property = 0; property < int(CameraNames.size()); ++property)
        addRow(form, true, property, QString::fromLatin1(CameraNames[std::size_t(property)]));
    // Reached with no rows only when both loops above found nothing adjustable.
    if (m_rows.empty())
        layout->addWidget(new QLabel(QStringLiteral("The device has no adjustments."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TVideoSourceDialog::addRow(QFormLayout* layout, bool camera, int property, const QString& label) {
    const auto range = camera ? m_controls.cameraControlRange(property) : m_controls.procAmpRange(property);
    const auto value = camera ? m_controls.cameraControl(property) : m_controls.procAmp(property);
    // Both the range and the present value are needed; if either is missing, the property gets no
    // row and find() returns null for it.
    if (!range || !value)
        return;
    Row row{camera, property, new QSlider(Qt::Horizontal, this), nullptr};
    // The range has to be set before the value, because a slider clamps its value to the range it
    // has. With the default range of 0 to 99, a value of 128 would be cut to 99.
    row.slider->setRange(range->minimum, range->maximum);
    // A step of 0 would leave the slider unmoved by the arrow keys, so the least step is 1.
    row.slider->setSingleStep(std::max(1, range->step));
    row.slider->setValue(value->value);
    auto* line = new QHBoxLayout;
    line->addWidget(row.slider);
    if (range->capabilityFlags & ControlFlagAuto) {
        row.automatic = new QCheckBox(QStringLiteral("Auto"), this);
        row.automatic->setChecked(value->flags & ControlFlagAuto);
        // While the device adjusts the property itself, the slider is disabled; the toggled
        // handler below keeps this in step.
        row.slider->setEnabled(!row.automatic->isChecked());
        line->addWidget(row.automatic);
    }
    layout->addRow(label, line);
    m_rows.push_back(row);
    // The handlers capture a copy because the local row ends with this call and an element of
    // m_rows moves when the vector grows. They are connected after the initial values are set, so
    // opening the dialog writes nothing to the device.
    const Row stored = row;
    connect(row.slider, &QSlider::valueChanged, this, [this, stored] { apply(stored); });
    if (row.automatic)
        connect(row.automatic, &QCheckBox::toggled, this, [this, stored](bool on) {
            stored.slider->setEnabled(!on);
            apply(stored);
        });
}

void TVideoSourceDialog::apply(const Row& row) {
    // The value and mode are always sent together, so switching "Auto" on or off also sends the
    // slider's position. A row without the box is always manual.
    const int flags = row.automatic && row.automatic->isChecked() ? ControlFlagAuto : ControlFlagManual;
    if (row.camera)
        m_controls.setCameraControl(row.property, row.slider->value(), flags);
    else
        m_controls.setProcAmp(row.property, row.slider->value(), flags);
}

// Both kinds number their properties from 0, so the number alone is ambiguous: property 0 is
// Brightness as well as Pan. The pointer stays valid because rows are added only during
// construction.
const TVideoSourceDialog::Row* TVideoSourceDialog::find(bool camera, int property) const {
    for (const Row& row : m_rows)
        if (row.camera == camera && row.property == property)
            return &row;
    return nullptr;
}

QSlider* TVideoSourceDialog::procAmpSlider(int property) const {
    const Row* row = find(false, property);
    return row ? row->slider : nullptr;
}

// Null has two causes here: the property has no row, or its row has no automatic mode.
QCheckBox* TVideoSourceDialog::procAmpAuto(int property) const {
    const Row* row = find(false, property);
    return row ? row->automatic : nullptr;
}

QSlider* TVideoSourceDialog::cameraControlSlider(int property) const {
    const Row* row = find(true, property);
    return row ? row->slider : nullptr;
}

QCheckBox* TVideoSourceDialog::cameraControlAuto(int property) const {
    const Row* row = find(true, property);
    return row ? row->automatic : nullptr;
}
