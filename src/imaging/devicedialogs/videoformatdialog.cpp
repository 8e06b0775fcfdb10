/*
 * Offers the listed frame sizes and, for the selected one, its frame rates, and turns the two
 * selections back into a capture format. The constructor merges the sizes of all pixel formats
 * into m_sizeEntries, whose order matches the rows of the size box. fillRates() uses that match to
 * rebuild the rate box on each change of size, storing the frame time with each row, and
 * chosenFormat() reads both boxes without changing anything.
 */
#include "imaging/devicedialogs/videoformatdialog.h"

#include "platform/capture/formatmapping.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include <algorithm>

using platform::capture::CaptureFormat;
using platform::capture::FrameInterval;
using platform::capture::FrameTimeOfInterval;

TVideoFormatDialog::TVideoFormatDialog(const std::vector<platform::capture::PixelFormatEntry>& formats,
                                       const CaptureFormat& current, QWidget* parent)
    : QDialog(parent), m_current(current), m_sizes(new QComboBox(this)), m_rates(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Video Format"));
    for (const auto& format : formats)
        for (const auto& size : format.sizes) {
            // A size listed under several pixel formats gets one row and keeps the intervals of
            // its first listing.
            const bool known = std::any_of(m_sizeEntries.begin(), m_sizeEntries.end(), [&](const auto& entry) {
                return entry.width == size.width && entry.height == size.height;
            });
            if (!known)
                m_sizeEntries.push_back(size);
        }
    // A current size missing from the list goes in front with no intervals, so it can still be
    // shown and selected; fillRates() then offers the current frame time for it. This must happen
    // before the box is filled, or rows and entries would no longer match.
    if (std::none_of(m_sizeEntries.begin(), m_sizeEntries.end(),
                     [&](const auto& entry) { return entry.width == current.width && entry.height == current.height; }))
        m_sizeEntries.insert(m_sizeEntries.begin(), {current.width, current.height, {}});
    for (const auto& entry : m_sizeEntries) {
        m_sizes->addItem(QStringLiteral("%1 x %2").arg(entry.width).arg(entry.height));
        if (entry.width == current.width && entry.height == current.height)
            m_sizes->setCurrentIndex(m_sizes->count() - 1);
    }
    fillRates();
    // Connected after the first fill, so that adding and selecting sizes above does not rebuild
    // the rates each time.
    connect(m_sizes, &QComboBox::currentIndexChanged, this, [this] { fillRates(); });

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Output Size"), m_sizes);
    form->addRow(QStringLiteral("Frame Rate"), m_rates);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TVideoFormatDialog::fillRates() {
    m_rates->clear();
    const int index = m_sizes->currentIndex();
    if (index < 0)
        return;
    std::vector<std::int64_t> times;
    // Intervals without a positive frame time are dropped, since the time is the divisor of the
    // label below.
    for (const FrameInterval& interval : m_sizeEntries[std::size_t(index)].intervals)
        if (const auto time = FrameTimeOfInterval(interval); time > 0)
            times.push_back(time);
    if (times.empty())
        times.push_back(m_current.frameTime);
    for (const std::int64_t time : times) {
        // The label is rounded to two decimals, so the exact frame time travels as item data and
        // is never worked out from the text.
        m_rates->addItem(
            QStringLiteral("%1").arg(double(platform::capture::FrameTimeUnitsPerSecond) / double(time), 0, 'f', 2),
            QVariant::fromValue<qint64>(time));
        // Only an exactly equal frame time is selected; otherwise the box stays on its first row.
        if (time == m_current.frameTime)
            m_rates->setCurrentIndex(m_rates->count() - 1);
    }
}

CaptureFormat TVideoFormatDialog::chosenFormat() const {
    const int index = m_sizes->currentIndex();
    if (index < 0)
        return m_current;
    const auto& size = m_sizeEntries[std::size_t(index)];
    // With no rate selected, or a stored time that is not positive, the current frame time stands
    // in.
    const qint64 time = m_rates->currentIndex() >= 0 ? m_rates->currentData().toLongLong() : m_current.frameTime;
    return {size.width, size.height, time > 0 ? time : m_current.frameTime};
}
