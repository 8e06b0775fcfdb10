/*
 * Applies colour gains and the selected region filter to the current frame, and holds the setters
 * that steer them. The frame thread runs the stages and takes its parameters from m_settings,
 * which the main thread changes. RunFilter picks one filter by its code, and area, count and
 * user-defined results leave through host events raised on the frame thread. Setters that switch
 * filtering off or on, or move away from noise removal, then wait for a pass in progress. Gains
 * and their lookup tables are replaced together in one settings update.
 */
#include "imaging/dsvideo/tdsvideo.h"

#include <QThread>

#include <cmath>
#include <functional>
#include <utility>

namespace {

// Accepts a changed gain from 0 to 2 inclusive. NaN fails the range comparisons, and an unchanged
// value is refused so that the tables are not rebuilt for nothing.
bool gainTaken(float value, float current) {
    return value != current && value >= 0.0f && value <= 2.0f;
}

} // namespace

// ---- Stages (frame thread)

void TDSVideo::RunColorFilter() {
    if (m_frameBuffer.empty())
        return;
    // The gains and their tables are taken in one step: they change together.
    const auto tables = m_settings.Read([](const TDSVideoSettings& settings) {
        // Gains of exactly 1 on all three channels change nothing, so a null pointer is returned
        // and the frame is left untouched. Otherwise the shared pointer keeps these tables alive
        // for the run even if a setter replaces them meanwhile.
        const bool idle = settings.gainRed == 1.0f && settings.gainGreen == 1.0f && settings.gainBlue == 1.0f;
        return idle ? nullptr : settings.gainTables;
    });
    if (tables)
        ::RunColorFilter(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), *tables);
}

void TDSVideo::RunFilter() {
    const TFilterRegion region = FilterRegion();
    // Here a region counts as missing when both axes have collapsed to a point. The area is then
    // reported as 0 before the enabled flag is looked at, so the area event is raised with the
    // filter switched off too.
    if (m_frameBuffer.empty() || (region.x1 == region.x2 && region.y1 == region.y2)) {
        SetF_Filter_ThresholdArea(0);
        return;
    }
    if (!FilterEnabled())
        return;
    // Read once, so a change of filter during the pass cannot make the reset and the switch below
    // disagree.
    const int code = MTFID();
    // Code 10 measures the area and sets it itself. Other codes, unknown ones included, clear a
    // figure left from an earlier pass, which also raises OnFilterCalArea.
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
    // This code hands the frame to the host's own handler.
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
                       Filter_BrightnessValue());
}

void TDSVideo::InRedRegion() {
    ::InRedRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(), Filter_InRedTValue(),
                  Filter_InRedUseThreshold());
}

void TDSVideo::InGreenRegion() {
    ::InGreenRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(),
                    Filter_InGreenTValue(), Filter_InGreenUseThreshold());
}

void TDSVideo::InBlueRegion() {
    ::InBlueRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(),
                   Filter_InBlueTValue(), Filter_InBlueUseThreshold());
}

void TDSVideo::CalAreaRegion() {
    const TFilterRegion region = FilterRegion();
    // A region that lies outside the frame leaves the last area in place and raises no event.
    if (m_frameBuffer.empty() || ClipRegion(region, m_frameWidth.load(), m_frameHeight.load()).empty())
        return;
    // One snapshot keeps the threshold, its direction and the colour from the same moment, even if
    // setters run during the count.
    const TDSVideoSettings settings = m_settings.Snapshot();
    const std::int64_t count = ::CalAreaRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), region,
                                               settings.thresholdValue, settings.lessThanThreshold, settings.calAreaRed,
                                               settings.calAreaGreen, settings.calAreaBlue);
    // The pixel count is turned into an area by the size of one pixel: 1200 pixels at 0.5 by 0.5
    // units give 300.
    SetF_Filter_ThresholdArea(float(count) * m_unitScaleX.load() * m_unitScaleY.load());
}

void TDSVideo::PointMapRegion() {
    ::PointMapRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(),
                     *m_settings.Get(&TDSVideoSettings::pointMap));
}

void TDSVideo::RemoveNoiseRegion() {
    // While RN_On() holds, this filter stays out of the way and leaves the frame and the history
    // alone.
    if (RN_On() || m_frameBuffer.empty())
        return;
    const TFilterRegion region = FilterRegion();
    if (ClipRegion(region, m_frameWidth.load(), m_frameHeight.load()).empty())
        return;
    m_filterStage.RemoveNoise(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), region,
                              RemoveNoiseLevel());
    // Read after the run: a handler of OnFilterCalArea, or a setter during it, may have switched the filter off.
    if (!(FilterEnabled() && MTFID() == 13))
        ReleaseNoiseHistory();
}

void TDSVideo::ReleaseNoiseHistory() {
    m_filterStage.ReleaseNoiseHistory();
}

void TDSVideo::FindEdgeRegion() {
    // The edge threshold, colour and mode belong together, so they are taken in one snapshot.
    const TDSVideoSettings settings = m_settings.Snapshot();
    ::FindEdgeRegion(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(), settings.edgeT,
                     settings.edgeRed, settings.edgeGreen, settings.edgeBlue, settings.edgeOnlyEdge);
}

void TDSVideo::FilterCalArea() {
    OnFilterCalArea(this, m_filterStage.ThresholdArea(), AreaUnitText());
}

void TDSVideo::UserDefineFilter() {
    // The check comes first because the handler receives a writable pointer into the live frame
    // and a region that must have some width and height.
    if (!CanDoFilter())
        return;
    int left = 0, top = 0, right = 0, bottom = 0;
    GetRegionRect(left, top, right, bottom);
    // The rectangle has been flipped to top-down coordinates, while the buffer passed with it
    // keeps its own row order. The handler runs inside the pass, so the pass goes no further until
    // it returns.
    OnUserDefineFilter(this, left, top, right, bottom, m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
}

void TDSVideo::SetF_Filter_ThresholdArea(float area) {
    // Stored before the event is raised, because FilterCalArea reads the value back from the
    // filter stage.
    m_filterStage.SetThresholdArea(area);
    FilterCalArea();
}

// Stricter than the test in RunFilter: a region flat on either axis is refused here, and a device
// must be open.
bool TDSVideo::CanDoFilter() const {
    const TFilterRegion region = FilterRegion();
    return DeviceOpened() && region.x1 != region.x2 && region.y1 != region.y2;
}

void TDSVideo::GetRegionRect(int& left, int& top, int& right, int& bottom) const {
    const TFilterRegion region = FilterRegion();
    // The region's corners may come in any order and its y runs the other way. With height 480 and
    // y values 100 and 300, top is 480 - 300 = 180 and bottom is 480 - 100 = 380.
    const int height = m_frameHeight.load();
    left = std::min(region.x1, region.x2);
    right = std::max(region.x1, region.x2);
    top = height - std::max(region.y1, region.y2);
    bottom = height - std::min(region.y1, region.y2);
}

// ---- Settings (main thread)

void TDSVideo::WaitForFilterPass() {
    // A filter pass in progress may end before the setter returns, within the setter's bound: the filters' events
    // run host code that may be waiting for this thread. From the frame thread itself there is none to wait for.
    m_filterStage.WaitForPass(m_threadControl.FrameThread(), PassWait);
}

void TDSVideo::SetF_FilterEnabled(bool value) {
    // exchange returns the old value, so the update reports whether the flag really changed. The
    // wait stays outside the update because the pass it waits for reads the same settings.
    const bool changed = m_settings.Update(
        [value](TDSVideoSettings& settings) { return std::exchange(settings.filterEnabled, value) != value; });
    if (changed)
        WaitForFilterPass();
}

void TDSVideo::SetF_MTFID(int value) {
    const int previous =
        m_settings.Update([value](TDSVideoSettings& settings) { return std::exchange(settings.mtfid, value); });
    // Leaving noise removal is the case that waits, since a pass still running it works on the
    // kept history. That pass reads the code again at its end and releases the history.
    if (previous == 13 && value != previous)
        WaitForFilterPass();
}

void TDSVideo::SetF_RemoveNoiseLevel(int value) {
    const bool historyExists = m_filterStage.NoiseHistoryExists();
    m_settings.Update([value, historyExists](TDSVideoSettings& settings) {
        // The level is fixed while filtering is enabled or history exists, so it cannot change
        // under frames already collected. A value outside 2 to 10 is ignored without notice.
        if (!settings.filterEnabled && !historyExists && value != settings.removeNoiseLevel && value >= 2 &&
            value <= 10)
            settings.removeNoiseLevel = value;
    });
}

void TDSVideo::SetF_ColorFilter_Ra(float value) {
    // The callback's return value tells SetGains whether to rebuild the tables, so a refused value
    // leaves both gain and tables as they were. The other two channels follow the same pattern.
    SetGains([value](TDSVideoSettings& settings) {
        if (!gainTaken(value, settings.gainRed))
            return false;
        settings.gainRed = value;
        return true;
    });
}

void TDSVideo::SetF_ColorFilter_Ga(float value) {
    SetGains([value](TDSVideoSettings& settings) {
        if (!gainTaken(value, settings.gainGreen))
            return false;
        settings.gainGreen = value;
        return true;
    });
}

void TDSVideo::SetF_ColorFilter_Ba(float value) {
    SetGains([value](TDSVideoSettings& settings) {
        if (!gainTaken(value, settings.gainBlue))
            return false;
        settings.gainBlue = value;
        return true;
    });
}

void TDSVideo::UpdatePixelTable() {
    // Returning true with no change forces the tables to be rebuilt from the present gains.
    SetGains([](TDSVideoSettings&) { return true; });
}

// The callback runs inside the settings update and must return true if it altered a gain;
// otherwise the tables would stay behind. A new table object is made each time, so a frame still
// using the old one is not disturbed.
void TDSVideo::SetGains(const std::function<bool(TDSVideoSettings&)>& change) {
    m_settings.Update([&change](TDSVideoSettings& settings) {
        if (!change(settings))
            return;
        // The tables follow the gains in the same step, so a frame never takes gains and tables that disagree.
        settings.gainTables = std::make_shared<const TGainTables>(
            ::UpdatePixelTable(settings.gainRed, settings.gainGreen, settings.gainBlue));
    });
}

void TDSVideo::SetPointMap(const unsigned char* tables) {
    if (!tables)
        return;
    // The input must hold 768 bytes: 256 each for blue, green and red, so tables[300] becomes
    // Green[44]. A fresh map is filled before it is published, so the frame thread cannot meet a
    // half-written one, and the caller's array is not needed afterwards.
    auto map = std::make_shared<TPointMap>();
    std::copy(tables, tables + 256, map->Blue.begin());
    std::copy(tables + 256, tables + 512, map->Green.begin());
    std::copy(tables + 512, tables + 768, map->Red.begin());
    m_settings.Set(&TDSVideoSettings::pointMap, std::move(map));
}

void TDSVideo::WhiteBalance() {
    // If the backup cannot be started there is nothing to end, so BackupOver is skipped on this
    // path alone.
    if (!StartBackup())
        return;
    const int width = m_frameWidth.load();
    const int height = m_frameHeight.load();
    // The frame size was read before the wait, so the backup is used only if it still matches that
    // width and height.
    if (WaitForBackup() && BackupHolds(width, height)) {
        const auto gains = ::WhiteBalance(BackupFrame().data(), width, height, FilterRegion());
        if (gains) {
            // The three gains go in as one update, which builds the tables once and lets no frame
            // see a mix of old and new channels. With no result from the measurement the gains
            // stay as they are.
            SetGains([&gains](TDSVideoSettings& settings) {
                settings.gainRed = gains->Ra;
                settings.gainGreen = gains->Ga;
                settings.gainBlue = gains->Ba;
                return true;
            });
        }
    }
    // Reached after a failed wait or a size mismatch as well, so a started backup is ended on
    // these paths too.
    BackupOver();
}

// ---- Counting filters (frame thread)

void TDSVideo::CountRegion() {
    if (m_frameBuffer.empty())
        return;
    // A counting run takes the place of noise removal: its kept history is of no further use.
    ReleaseNoiseHistory();
    // The inner region's switch and four margins are copied from the region object into a plain
    // struct for the counter.
    TCountInner inner;
    inner.on = m_roi->ShowInner();
    const TVtROI::Edges margins = m_roi->Margins();
    inner.marginLeft = margins.left;
    inner.marginTop = margins.top;
    inner.marginRight = margins.right;
    inner.marginBottom = margins.bottom;
    // The event is raised after a successful count, since FilterCount reads the totals back from
    // m_counting.
    if (m_counting.CountParticles(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(),
                                  inner))
        FilterCount();
}

void TDSVideo::CountExRegion() {
    if (m_frameBuffer.empty())
        return;
    // The history is dropped before counting, so it is gone even if the count then fails.
    ReleaseNoiseHistory();
    if (m_counting.CountColourClasses(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion()))
        FilterCountEx();
}

void TDSVideo::FilterCount() {
    OnFilterCount(this, m_counting.Object1Count(), m_counting.Object2Count());
}

// Passes on units 0 and 1 of the colour class count, as m_counting holds them after the run.
void TDSVideo::FilterCountEx() {
    OnFilterCountEx(this, m_counting.CountExUnit(0), m_counting.CountExUnit(1));
}
