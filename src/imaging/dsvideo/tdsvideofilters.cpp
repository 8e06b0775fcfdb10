#include "imaging/dsvideo/tdsvideo.h"

#include <QThread>

#include <cmath>

namespace {

bool gainTaken(float value, float current) {
    return value != current && value >= 0.0f && value <= 2.0f;
}

} // namespace

// ---- Stages (frame thread)

void TDSVideo::RunColorFilter() {
    if (m_frameBuffer.empty())
        return;
    if (m_gainRed.load() == 1.0f && m_gainGreen.load() == 1.0f && m_gainBlue.load() == 1.0f)
        return;
    std::shared_ptr<const TGainTables> tables;
    {
        std::lock_guard lock(m_tableGuard);
        tables = m_gainTables;
    }
    ::RunColorFilter(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), *tables);
}

void TDSVideo::RunFilter() {
    const TFilterRegion region = FilterRegion();
    if (m_frameBuffer.empty() || (region.x1 == region.x2 && region.y1 == region.y2)) {
        SetF_Filter_ThresholdArea(0);
        return;
    }
    if (!m_filterEnabled.load())
        return;
    const int code = m_mtfid.load();
    if (code != 10)
        SetF_Filter_ThresholdArea(0);
    switch (code) {
    case 0:
        InvertRegion();
        break;
    case 1:
        GrayScaleRegion();
        break;
    case 2:
        EmbossRegion();
        break;
    case 3:
        RedChannelRegion();
        break;
    case 4:
        GreenChannelRegion();
        break;
    case 5:
        BlueChannelRegion();
        break;
    case 6:
        BrightnessRegion();
        break;
    case 7:
        InRedRegion();
        break;
    case 8:
        InGreenRegion();
        break;
    case 9:
        InBlueRegion();
        break;
    case 10:
        CalAreaRegion();
        break;
    case 11:
        PointMapRegion();
        break;
    case 12:
        CountRegion();
        break;
    case 13:
        RemoveNoiseRegion();
        break;
    case 14:
        FindEdgeRegion();
        break;
    case 15:
        CountExRegion();
        break;
    case 10000:
        UserDefineFilter();
        break;
    default:
        break;
    }
}

// ---- The filters on the current frame (frame thread)

void TDSVideo::InvertRegion() {
    ::InvertRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion());
}

void TDSVideo::GrayScaleRegion() {
    ::GrayScaleRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion());
}

void TDSVideo::EmbossRegion() {
    ::EmbossRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion());
}

void TDSVideo::RedChannelRegion() {
    ::RedChannelRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion());
}

void TDSVideo::GreenChannelRegion() {
    ::GreenChannelRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion());
}

void TDSVideo::BlueChannelRegion() {
    ::BlueChannelRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion());
}

void TDSVideo::BrightnessRegion() {
    ::BrightnessRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(),
                       m_filterBrightnessValue.load());
}

void TDSVideo::InRedRegion() {
    ::InRedRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(), m_inTValue[2].load(),
                  m_inUseThreshold[2].load());
}

void TDSVideo::InGreenRegion() {
    ::InGreenRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(),
                    m_inTValue[1].load(), m_inUseThreshold[1].load());
}

void TDSVideo::InBlueRegion() {
    ::InBlueRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(),
                   m_inTValue[0].load(), m_inUseThreshold[0].load());
}

void TDSVideo::CalAreaRegion() {
    const TFilterRegion region = FilterRegion();
    if (m_frameBuffer.empty() || ClipRegion(region, m_frameWidth.load(), m_frameHeight.load()).empty())
        return;
    const std::int64_t count = ::CalAreaRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), region,
                                               m_filterThresholdValue.load(), m_filterLessThanThreshold.load(),
                                               m_calAreaRed.load(), m_calAreaGreen.load(), m_calAreaBlue.load());
    SetF_Filter_ThresholdArea(float(count) * m_unitScaleX.load() * m_unitScaleY.load());
}

void TDSVideo::PointMapRegion() {
    std::shared_ptr<const TPointMap> map;
    {
        std::lock_guard lock(m_tableGuard);
        map = m_pointMap;
    }
    ::PointMapRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(), *map);
}

void TDSVideo::RemoveNoiseRegion() {
    if (m_rnOn.load() || m_frameBuffer.empty())
        return;
    const TFilterRegion region = FilterRegion();
    if (ClipRegion(region, m_frameWidth.load(), m_frameHeight.load()).empty())
        return;
    m_noiseHistory.Run(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), region,
                       m_removeNoiseLevel.load());
    m_noiseHistoryExists = m_noiseHistory.Exists();
    if (!(m_filterEnabled.load() && m_mtfid.load() == 13))
        ReleaseNoiseHistory();
}

void TDSVideo::ReleaseNoiseHistory() {
    m_noiseHistory.Release();
    m_noiseHistoryExists = false;
}

void TDSVideo::FindEdgeRegion() {
    ::FindEdgeRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(), m_edgeT.load(),
                     m_edgeRed.load(), m_edgeGreen.load(), m_edgeBlue.load(), m_edgeOnlyEdge.load());
}

void TDSVideo::FilterCalArea() {
    OnFilterCalArea(this, m_filterThresholdArea.load(), AreaUnitText());
}

void TDSVideo::UserDefineFilter() {
    if (!CanDoFilter())
        return;
    int left = 0, top = 0, right = 0, bottom = 0;
    GetRegionRect(left, top, right, bottom);
    OnUserDefineFilter(this, left, top, right, bottom, m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
}

void TDSVideo::SetF_Filter_ThresholdArea(float area) {
    m_filterThresholdArea = area;
    FilterCalArea();
}

bool TDSVideo::CanDoFilter() const {
    const TFilterRegion region = FilterRegion();
    return DeviceOpened() && region.x1 != region.x2 && region.y1 != region.y2;
}

void TDSVideo::GetRegionRect(int& left, int& top, int& right, int& bottom) const {
    const TFilterRegion region = FilterRegion();
    const int height = m_frameHeight.load();
    left = std::min(region.x1, region.x2);
    right = std::max(region.x1, region.x2);
    top = height - std::max(region.y1, region.y2);
    bottom = height - std::min(region.y1, region.y2);
}

// ---- Settings (main thread)

void TDSVideo::WaitForFilterPass() {
    // A pass in progress ends before the setter returns; from the frame thread itself there is none to wait for.
    if (std::this_thread::get_id() == m_frameThreadId.load())
        return;
    std::lock_guard pass(m_filterPass);
}

void TDSVideo::SetF_FilterEnabled(bool value) {
    if (value == m_filterEnabled.load())
        return;
    m_filterEnabled = value;
    WaitForFilterPass();
}

void TDSVideo::SetF_MTFID(int value) {
    const int previous = m_mtfid.load();
    if (value == previous)
        return;
    m_mtfid = value;
    if (previous == 13)
        WaitForFilterPass();
}

void TDSVideo::SetF_RemoveNoiseLevel(int value) {
    if (m_filterEnabled.load() || m_noiseHistoryExists.load() || value == m_removeNoiseLevel.load() || value < 2 ||
        value > 10)
        return;
    m_removeNoiseLevel = value;
}

void TDSVideo::SetF_ColorFilter_Ra(float value) {
    if (!gainTaken(value, m_gainRed.load()))
        return;
    m_gainRed = value;
    UpdatePixelTable();
}

void TDSVideo::SetF_ColorFilter_Ga(float value) {
    if (!gainTaken(value, m_gainGreen.load()))
        return;
    m_gainGreen = value;
    UpdatePixelTable();
}

void TDSVideo::SetF_ColorFilter_Ba(float value) {
    if (!gainTaken(value, m_gainBlue.load()))
        return;
    m_gainBlue = value;
    UpdatePixelTable();
}

void TDSVideo::UpdatePixelTable() {
    auto tables = std::make_shared<const TGainTables>(::UpdatePixelTable(m_gainRed, m_gainGreen, m_gainBlue));
    std::lock_guard lock(m_tableGuard);
    m_gainTables = std::move(tables);
}

void TDSVideo::SetPointMap(const unsigned char* tables) {
    if (!tables)
        return;
    auto map = std::make_shared<TPointMap>();
    std::copy(tables, tables + 256, map->Blue.begin());
    std::copy(tables + 256, tables + 512, map->Green.begin());
    std::copy(tables + 512, tables + 768, map->Red.begin());
    std::lock_guard lock(m_tableGuard);
    m_pointMap = std::move(map);
}

void TDSVideo::WhiteBalance() {
    if (!StartBackup())
        return;
    const int width = m_frameWidth.load();
    const int height = m_frameHeight.load();
    if (WaitForBackup() && BackupHolds(width, height)) {
        const auto gains = ::WhiteBalance(m_backupFrame.data(), width, height, FilterRegion());
        if (gains) {
            m_gainRed = gains->Ra;
            m_gainGreen = gains->Ga;
            m_gainBlue = gains->Ba;
            UpdatePixelTable();
        }
    }
    BackupOver();
}
