#include "platform/capture/capturesource.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform::capture {

CaptureSource::CaptureSource(std::unique_ptr<CaptureDevice> device, QObject* parent)
    : QObject(parent), m_device(std::move(device)) {}

CaptureSource::~CaptureSource() {
    stop();
}

bool CaptureSource::start(QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (isRunning())
        return fail(QStringLiteral("the source is already running"));
    const CaptureFormat format = m_device->format();
    if (format.width < 1 || format.height < 1 || format.width > MaxPictureSide || format.height > MaxPictureSide)
        return fail(QStringLiteral("%1 announces a picture of %2 x %3, outside 1 to %4 on each side")
                        .arg(m_device->name())
                        .arg(format.width)
                        .arg(format.height)
                        .arg(MaxPictureSide));
    if (!m_device->start(error))
        return false;
    m_format = format;
    {
        std::lock_guard lock(m_mutex);
        m_newest = CaptureFrame{};
        m_count = 0;
    }
    m_stop = false;
    m_lost = false;
    m_refused = 0;
    m_thread = std::thread(&CaptureSource::run, this);
    return true;
}

void CaptureSource::stop() {
    if (!m_thread.joinable())
        return;
    m_stop = true;
    m_device->requestStop();
    m_thread.join();
    m_device->stop();
}

void CaptureSource::run() {
    const std::size_t frameBytes = std::size_t(m_format.width) * std::size_t(m_format.height) * BytesPerPixel;
    std::vector<unsigned char> bytes;
    while (!m_stop.load()) {
        const auto status = m_device->readFrame(bytes, CaptureDevice::Clock::now() + ReadDeadline);
        if (status == CaptureDevice::ReadStatus::Stopped)
            break;
        if (status == CaptureDevice::ReadStatus::Lost) {
            {
                std::lock_guard lock(m_mutex);
                m_lost = true;
            }
            m_frameArrived.notify_all();
            QMetaObject::invokeMethod(
                this, [this] { deliverEvent(); }, Qt::QueuedConnection);
            break;
        }
        if (status != CaptureDevice::ReadStatus::Frame)
            continue;
        if (bytes.size() != frameBytes) {
            ++m_refused;
            continue;
        }
        if (m_callback)
            m_callback(bytes.data(), m_format.width, m_format.height);
        {
            std::lock_guard lock(m_mutex);
            // Swapping keeps both buffers allocated: no allocation per frame once running.
            m_newest.bytes.swap(bytes);
            m_newest.width = m_format.width;
            m_newest.height = m_format.height;
            m_newest.sequence = ++m_count;
        }
        m_frameArrived.notify_all();
    }
}

bool CaptureSource::latestFrame(CaptureFrame& frame) const {
    std::lock_guard lock(m_mutex);
    if (m_count == 0)
        return false;
    frame.width = m_newest.width;
    frame.height = m_newest.height;
    frame.sequence = m_newest.sequence;
    frame.bytes.assign(m_newest.bytes.begin(), m_newest.bytes.end());
    return true;
}

std::int64_t CaptureSource::frameCount() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool CaptureSource::waitForFrame(std::int64_t afterCount, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    m_frameArrived.wait_for(lock, timeout, [&] { return m_count > afterCount || m_lost.load(); });
    return m_count > afterCount;
}

bool CaptureSource::restartAround(const std::function<bool()>& change, QString* error) {
    const bool wasRunning = isRunning();
    stop();
    const bool changed = change();
    if (!changed && error)
        *error = QStringLiteral("%1 refused the change").arg(m_device->name());
    if (wasRunning && !start(changed ? error : nullptr))
        return false;
    return changed;
}

bool CaptureSource::setFormat(const CaptureFormat& asked, QString* error) {
    return restartAround([&] { return m_device->setFormat(asked); }, error);
}

bool CaptureSource::setStandard(std::uint64_t standard, QString* error) {
    return restartAround([&] { return m_device->setStandard(standard); }, error);
}

void CaptureSource::deliverEvent() {
    m_events.push_back(CaptureEvent::DeviceLost);
    if (m_receiver)
        QCoreApplication::postEvent(m_receiver, new QEvent(NotifyEventType));
}

std::optional<CaptureEvent> CaptureSource::takeEvent() {
    if (m_events.empty())
        return std::nullopt;
    const CaptureEvent event = m_events.front();
    m_events.pop_front();
    return event;
}

} // namespace platform::capture
