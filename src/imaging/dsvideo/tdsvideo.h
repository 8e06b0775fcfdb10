#pragma once

#include "imaging/colorgains.h"
#include "imaging/devicedialogs/tdevicecontrolmembers.h"
#include "imaging/dsvideo/dscursormarks.h"
#include "imaging/dsvideo/dsvideocounting.h"
#include "imaging/dsvideo/dsvideoevent.h"
#include "imaging/dsvideo/dsvideorecorder.h"
#include "imaging/dsvideo/dsvideosettings.h"
#include "imaging/dsvideo/tdsvideofilterstage.h"
#include "imaging/dsvideo/tdsvideoframebackup.h"
#include "imaging/dsvideo/tdsvideoframeconditioning.h"
#include "imaging/dsvideo/tdsvideoframethreadcontrol.h"
#include "imaging/dsvideo/tdsvideomouseediting.h"
#include "imaging/dsvideo/tdsvideoobjects.h"
#include "imaging/dsvideo/tdsvideoreferencecounting.h"
#include "imaging/dsvideo/tdsvideostills.h"
#include "imaging/mtobjects/mtobject.h"
#include "imaging/regionfilters.h"
#include "imaging/vtroi.h"
#include "platform/capture/capturesource.h"
#include "platform/capture/devicelist.h"
#include "platform/capture/formatmapping.h"
#include "platform/thread/windowthreadmailbox.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QTableWidget>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TDSVideoPreviewThread;
class TMTO_M_Line;
class TPaintPanel;

// The measuring panel: opens one capture device, runs every frame through its
// frame thread (grab, averaging, background layer, change counting, colour
// gains, region filter, tool drawing, recording, painting) and shows the
// newest frame on its own face.
//
// Settings live in one slot under one guard (dsvideosettings.h): setters
// change them there and the frame thread reads each where it uses it, so a
// change made from one of the panel's events applies to the same frame; only
// the grab (averaging, background layer) takes its settings once per frame.
//
// The frame (FrameBuffer and its size) belongs to the frame thread while it
// runs. It hands each finished frame to the main thread under the frame guard
// (m_shownGuard); every main-thread reader (painting, stills, GetpBuffer,
// calibration, mouse reads) reads that copy under the guard and takes the size
// from it. A setter that switches filters off (FilterEnabled, MTFID leaving
// 13) lets the colour and region filters of the frame in progress end, and a
// deletion of objects lets the frame thread park; each waits at most PassWait,
// as the frame's events run host code that may itself wait for the main thread.
//
// Threads: every member runs on the main thread unless its comment names the
// frame thread. The frame thread runs the loop of TDSVideoPreviewThread, the
// members it calls and the events they fire. One panel holds the capture of
// the process at a time: a panel that is made or opens a device tears down the
// capture of the one that held it before.
class TDSVideo : public QFrame, public TDeviceControlMembers {
    Q_OBJECT
    friend class TDSVideoPreviewThread;

public:
    using VantrellBackupStatus = ::VantrellBackupStatus;
    using enum ::VantrellBackupStatus;
    using TBasicFrameMode = ::TBasicFrameMode;
    using enum ::TBasicFrameMode;
    enum MTUnitType { MT_um = 0, MT_mm = 1, MT_cm = 2, MT_inch = 3, MT_pixel = 4, MT_other = 5 };

    static constexpr int VersionID = 1000;
    static constexpr int HostDeviceIndex = -2;
    static constexpr std::int64_t RequestedFrameTime = 333333; // 100 ns units: 30 frames a second
    // The device whose format is forced to 24-bit RGB when no format is asked for.
    static inline const QString ForcedRgbDeviceName = QStringLiteral("Halvorix Cap L3");
    // How long tear-down waits for the frame thread to end its pass, and how
    // long the frame thread waits for a new frame before it looks at its flags.
    static constexpr std::chrono::milliseconds ThreadStopDeadline{5000};
    static constexpr std::chrono::milliseconds FrameWait{100};
    // How long a main-thread call waits for the frame in progress: a filter setter for its filters to end, a
    // deletion of objects for the frame thread to park.
    static constexpr std::chrono::milliseconds PassWait{500};

    explicit TDSVideo(QWidget* parent = nullptr);
    ~TDSVideo() override;
    TDSVideo(const TDSVideo&) = delete;
    TDSVideo& operator=(const TDSVideo&) = delete;

    // ---- Component and capture graph (tdsvideo.cpp; the frame thread's flags: tdsvideoframethreadcontrol.h) ---------

    bool RefreshVideoDeviceList();
    const QStringList& VideoDeviceList() const { return m_videoDeviceList; }
    // The locator that opens entry index of the device list ("pattern:", "file:PATH", a node's path).
    QString VideoDeviceLocator(int index) const;
    // Opens the device at position index of the device list, or the first
    // later one that opens; null when none does. Virtual so that a host can
    // bind a device of its own.
    virtual std::unique_ptr<platform::capture::CaptureDevice> Link_VideoCapDevice(int index);
    // subtype: a media subtype GUID in registry form (formatmapping.h).
    bool InitDS(int deviceIndex, bool setFormat = false, int width = 640, int height = 480, bool setSubtype = false,
                const QString& subtype = QString());
    // Binds a device the host opened itself (one of its own sources, or a device double) in place of a listed
    // one, as device index HostDeviceIndex, and starts its preview on its current format.
    bool InitDS(std::unique_ptr<platform::capture::CaptureDevice> device);
    bool BuildPreview(bool setFormat, int width, int height, bool setSubtype, const QString& subtype);
    // Returns within ThreadStopDeadline, also while the frame thread is paused.
    bool TearPreview();
    void FreeDS();
    void RefreshDS();
    // Pausing returns once the frame thread is parked between two passes (or after ThreadStopDeadline).
    bool PauseDrawSurface();
    bool RunDrawSurface();
    // Finishes a recording, stops the capture, frees the panel's objects and ends the process with exit code 0.
    [[noreturn]] void CloseDS();

    int VideoDeviceIndex() const { return m_videoDeviceIndex; }
    int VideoFormatCount() const { return m_videoFormatCount; }
    int VideoFormatSize() const { return m_videoFormatSize; }
    const QStringList& VideoFormatGUIDList() const { return m_videoFormatGUIDList; }
    bool Previewing() const { return m_previewing; }
    bool ThreadRunning() const { return m_threadControl.Running(); }
    // 0 before the frame thread first ran, 2 while it is held, else 1 (also once it ended).
    int ThreadState() const { return m_threadControl.State(); }
    // Parks the frame thread between two passes (true once parked or when no
    // frame thread runs); false when it does not park before the deadline.
    bool HoldFrameThread(std::chrono::milliseconds deadline = ThreadStopDeadline) {
        return m_threadControl.Hold(deadline);
    }
    void ReleaseFrameThread() { m_threadControl.Release(); }
    bool AutoVideoSize() const { return m_autoVideoSize; }
    void SetF_AutoVideoSize(bool value);

    QColor CurrentPenColor() const { return m_currentPenColor; }
    void SetF_CurrentPenColor(const QColor& color);
    bool FlickeringLine() const { return m_settings.Get(&TDSVideoSettings::flickeringLine); }
    void SetF_FlickeringLine(bool value) { m_settings.Set(&TDSVideoSettings::flickeringLine, value); }

    // ---- Device controls and property dialogs (tdsvideo.cpp; the rest is TDeviceControlMembers') --------------------

    // "Video Format": the frame thread stops while the dialog is open and the preview is built again in the
    // format chosen; false, with the preview left torn down, when there is no device or no format to offer.
    bool Show_WDMCaptureDialog_Pin();

    // ---- Frames, painting and stills (tdsvideoframes.cpp; the hand-overs: tdsvideostills.h) -------------------------

    // Frame thread. GetData is false when no new frame came within FrameWait or the grab failed.
    bool GetDataFirst();
    bool GetData();
    void PaintData();
    virtual void FramePaint();
    virtual void BeforePaint(unsigned char red, unsigned char green, unsigned char blue);
    bool CopyToBackup();

    // Any thread.
    bool StartBackup() { return m_backup.Start(); }
    void BackupOver() { m_backup.Over(); }
    VantrellBackupStatus BackupStatus() const { return m_backup.Status(); }
    // Waits until the frame thread has filled the backup asked for; false after the deadline.
    bool WaitForBackup(std::chrono::milliseconds deadline = TStillHandshake::DefaultDeadline) {
        return m_backup.Wait(deadline);
    }
    // Whether the backup taken holds a whole frame of that size; it may predate a change of the source's size.
    bool BackupHolds(int width, int height) const { return m_backup.Holds(width, height); }
    // The backup's bytes and size, valid while the status is MTBS_CopyOver.
    const std::vector<unsigned char>& BackupFrame() const { return m_backup.Frame(); }

    bool DeviceOpened() const { return m_frameBytes.load() > 0; }
    int FrameWidth() const { return m_frameWidth.load(); }
    int FrameHeight() const { return m_frameHeight.load(); }
    int FrameBytes() const { return m_frameBytes.load(); }

    // Copies of the last painted frame (main thread, under the frame guard).
    // Bitmaps are 24-bit (QImage::Format_BGR888) pictures, rows top-down.
    bool CaptureVideoFrame(QImage* bitmap);
    bool CopyVideoFrame(QImage* bitmap);
    // Through a hand-over with the frame thread, from any thread but the frame thread; callers are served one at
    // a time, each on a pass of its own; false when it does not come within its deadline.
    bool CaptureStillImage(QImage* bitmap, bool regionOnly);
    bool CaptureOrigStillImage(QImage* bitmap, bool regionOnly);
    // Copies the last painted frame, bottom-up BGR rows; false without a frame or when size is below its bytes.
    bool GetpBuffer(unsigned char* buffer, int size, int* width, int* height);
    // The colour of picture point (x, y) of the last painted frame; false outside it or without a frame.
    bool FramePixel(int x, int y, unsigned char& red, unsigned char& green, unsigned char& blue) const;

    bool RN_On() const { return m_settings.Get(&TDSVideoSettings::rnOn); }
    void SetF_RN_On(bool value) { m_settings.Set(&TDSVideoSettings::rnOn, value); }
    int RN_Level() const { return m_settings.Get(&TDSVideoSettings::rnLevel); }
    void SetF_RN_Level(int value);
    bool BK_On() const { return m_settings.Get(&TDSVideoSettings::bkOn); }
    void SetF_BK_On(bool value) { m_settings.Set(&TDSVideoSettings::bkOn, value); }
    unsigned char BkRed() const { return m_settings.Get(&TDSVideoSettings::bkRed); }
    unsigned char BkGreen() const { return m_settings.Get(&TDSVideoSettings::bkGreen); }
    unsigned char BkBlue() const { return m_settings.Get(&TDSVideoSettings::bkBlue); }
    void SetF_BkRed(unsigned char value) { m_settings.Set(&TDSVideoSettings::bkRed, value); }
    void SetF_BkGreen(unsigned char value) { m_settings.Set(&TDSVideoSettings::bkGreen, value); }
    void SetF_BkBlue(unsigned char value) { m_settings.Set(&TDSVideoSettings::bkBlue, value); }
    void BackgroundBalance() { m_conditioning.RefreshBackground(); }

    void BasicFrame_Start(int frames) { m_referenceCounting.Start(frames); }
    void BasicFrame_Stop() { m_referenceCounting.Stop(); }
    TBasicFrameMode BasicFrame_Mode() const {
        return TBasicFrameMode(m_settings.Get(&TDSVideoSettings::basicFrameMode));
    }
    void SetFBasicFrame_Mode(TBasicFrameMode mode);
    int BasicFrame_StartTotal() const { return m_referenceCounting.StartTotal(); }
    int BasicFrame_CurrentTotal() const { return m_referenceCounting.CurrentTotal(); }
    bool BasicFrameRender() const { return m_settings.Get(&TDSVideoSettings::basicFrameRender); }
    void SetFBasicFrameRender(bool value) { m_settings.Set(&TDSVideoSettings::basicFrameRender, value); }
    unsigned char BasicFrameRed() const { return m_settings.Get(&TDSVideoSettings::basicFrameRed); }
    unsigned char BasicFrameGreen() const { return m_settings.Get(&TDSVideoSettings::basicFrameGreen); }
    unsigned char BasicFrameBlue() const { return m_settings.Get(&TDSVideoSettings::basicFrameBlue); }
    void SetFBasicFrameRed(unsigned char value) { m_settings.Set(&TDSVideoSettings::basicFrameRed, value); }
    void SetFBasicFrameGreen(unsigned char value) { m_settings.Set(&TDSVideoSettings::basicFrameGreen, value); }
    void SetFBasicFrameBlue(unsigned char value) { m_settings.Set(&TDSVideoSettings::basicFrameBlue, value); }
    int BasicFramePointNotifyValue() const { return m_settings.Get(&TDSVideoSettings::basicFramePointNotifyValue); }
    void SetFBasicFramePointNotifyValue(int value) {
        m_settings.Set(&TDSVideoSettings::basicFramePointNotifyValue, value);
    }
    bool BasicFramePaintPoint() const { return m_settings.Get(&TDSVideoSettings::basicFramePaintPoint); }
    unsigned char BasicFramePointRed() const { return m_settings.Get(&TDSVideoSettings::basicFramePointRed); }
    unsigned char BasicFramePointGreen() const { return m_settings.Get(&TDSVideoSettings::basicFramePointGreen); }
    unsigned char BasicFramePointBlue() const { return m_settings.Get(&TDSVideoSettings::basicFramePointBlue); }
    void SetFBasicFramePaintPoint(bool value) { m_settings.Set(&TDSVideoSettings::basicFramePaintPoint, value); }
    void SetFBasicFramePointRed(unsigned char value) { m_settings.Set(&TDSVideoSettings::basicFramePointRed, value); }
    void SetFBasicFramePointGreen(unsigned char value) {
        m_settings.Set(&TDSVideoSettings::basicFramePointGreen, value);
    }
    void SetFBasicFramePointBlue(unsigned char value) { m_settings.Set(&TDSVideoSettings::basicFramePointBlue, value); }

    // Events of this section run on the frame thread and may change the frame in place.
    TDSVideoEvent<TDSVideo*, unsigned char*, int, int> OnFramePaint;
    TDSVideoEvent<TDSVideo*, unsigned char*, int, int> OnBeforePaint;
    // scount, ccount, hasRect, buffer, width, height
    TDSVideoEvent<TDSVideo*, int, int, bool, unsigned char*, int, int> OnBasicFrameNotify;

    // ---- AVI recording and compressor list (tdsvideo.cpp) -----------------------------------------------------------

    void RefreshCompressList();
    const QStringList& CompressList() const { return m_recorder.CompressList(); }
    int CurrentCompressIndex() const { return m_recorder.CurrentCompressIndex(); }
    void SetF_CurrentCompressIndex(int value);
    bool hasConfigureBox() const { return m_recorder.HasConfigureBox(); }
    bool hasAboutBox() const { return m_recorder.HasAboutBox(); }
    bool ShowConfigureBox();
    bool ShowAboutBox();
    int GetCompressCount() const { return int(CompressList().size()); }
    QString GetCompressName(int index) const;
    int FrameRate() const { return m_recorder.FrameRate(); }
    void SetF_FrameRate(int value) { m_recorder.SetFrameRate(value); }
    bool VideoRecodeing() const { return m_recorder.Recording(); }
    bool StartRecodeVideo(const QString& fileName);
    bool StopRecodeVideo();
    bool RecodeVideo_Init(const QString& fileName);
    // Frame thread.
    bool RecodeVideo_AddFrame();
    bool RecodeVideo_Uninit();

    // ---- Region filters and colour gains (tdsvideofilters.cpp) ------------------------------------------------------

    // Frame thread.
    void RunColorFilter();
    void RunFilter();
    // The region filters on the current frame (frame thread, e.g. from OnFramePaint).
    void InvertRegion();
    void GrayScaleRegion();
    void EmbossRegion();
    void RedChannelRegion();
    void GreenChannelRegion();
    void BlueChannelRegion();
    void BrightnessRegion();
    void InRedRegion();
    void InGreenRegion();
    void InBlueRegion();
    void CalAreaRegion();
    void PointMapRegion();
    void RemoveNoiseRegion();
    void FindEdgeRegion();
    virtual void FilterCalArea();
    virtual void UserDefineFilter();
    void SetF_Filter_ThresholdArea(float area);

    bool CanDoFilter() const;
    // The region in buffer coordinates (rows from the bottom of the picture).
    void GetRegionRect(int& left, int& top, int& right, int& bottom) const;
    // Three consecutive tables of 256 entries: blue, green, red.
    void SetPointMap(const unsigned char* tables);
    void UpdatePixelTable();
    // Waits for the frame thread's backup (with a deadline) and derives the red and blue gains from it.
    void WhiteBalance();

    bool FilterEnabled() const { return m_settings.Get(&TDSVideoSettings::filterEnabled); }
    void SetF_FilterEnabled(bool value);
    int MTFID() const { return m_settings.Get(&TDSVideoSettings::mtfid); }
    void SetF_MTFID(int value);
    float ColorFilter_Ra() const { return m_settings.Get(&TDSVideoSettings::gainRed); }
    float ColorFilter_Ga() const { return m_settings.Get(&TDSVideoSettings::gainGreen); }
    float ColorFilter_Ba() const { return m_settings.Get(&TDSVideoSettings::gainBlue); }
    void SetF_ColorFilter_Ra(float value);
    void SetF_ColorFilter_Ga(float value);
    void SetF_ColorFilter_Ba(float value);
    int RemoveNoiseLevel() const { return m_settings.Get(&TDSVideoSettings::removeNoiseLevel); }
    void SetF_RemoveNoiseLevel(int value);
    float Filter_ThresholdArea() const { return m_filterStage.ThresholdArea(); }

    int Filter_BrightnessValue() const { return m_settings.Get(&TDSVideoSettings::brightnessValue); }
    void SetF_Filter_BrightnessValue(int value) { m_settings.Set(&TDSVideoSettings::brightnessValue, value); }
    int Filter_InRedTValue() const { return m_settings.Get(&TDSVideoSettings::inTValue)[2]; }
    int Filter_InGreenTValue() const { return m_settings.Get(&TDSVideoSettings::inTValue)[1]; }
    int Filter_InBlueTValue() const { return m_settings.Get(&TDSVideoSettings::inTValue)[0]; }
    bool Filter_InRedUseThreshold() const { return m_settings.Get(&TDSVideoSettings::inUseThreshold)[2]; }
    bool Filter_InGreenUseThreshold() const { return m_settings.Get(&TDSVideoSettings::inUseThreshold)[1]; }
    bool Filter_InBlueUseThreshold() const { return m_settings.Get(&TDSVideoSettings::inUseThreshold)[0]; }
    void SetF_Filter_InRedTValue(int value) {
        m_settings.Update([value](TDSVideoSettings& settings) { settings.inTValue[2] = value; });
    }
    void SetF_Filter_InGreenTValue(int value) {
        m_settings.Update([value](TDSVideoSettings& settings) { settings.inTValue[1] = value; });
    }
    void SetF_Filter_InBlueTValue(int value) {
        m_settings.Update([value](TDSVideoSettings& settings) { settings.inTValue[0] = value; });
    }
    void SetF_Filter_InRedUseThreshold(bool value) {
        m_settings.Update([value](TDSVideoSettings& settings) { settings.inUseThreshold[2] = value; });
    }
    void SetF_Filter_InGreenUseThreshold(bool value) {
        m_settings.Update([value](TDSVideoSettings& settings) { settings.inUseThreshold[1] = value; });
    }
    void SetF_Filter_InBlueUseThreshold(bool value) {
        m_settings.Update([value](TDSVideoSettings& settings) { settings.inUseThreshold[0] = value; });
    }
    int Filter_ThresholdValue() const { return m_settings.Get(&TDSVideoSettings::thresholdValue); }
    void SetF_Filter_ThresholdValue(int value) { m_settings.Set(&TDSVideoSettings::thresholdValue, value); }
    bool Filter_LessThanThreshold() const { return m_settings.Get(&TDSVideoSettings::lessThanThreshold); }
    void SetF_Filter_LessThanThreshold(bool value) { m_settings.Set(&TDSVideoSettings::lessThanThreshold, value); }
    unsigned char Filter_CalArea_Red() const { return m_settings.Get(&TDSVideoSettings::calAreaRed); }
    unsigned char Filter_CalArea_Green() const { return m_settings.Get(&TDSVideoSettings::calAreaGreen); }
    unsigned char Filter_CalArea_Blue() const { return m_settings.Get(&TDSVideoSettings::calAreaBlue); }
    void SetF_Filter_CalArea_Red(unsigned char value) { m_settings.Set(&TDSVideoSettings::calAreaRed, value); }
    void SetF_Filter_CalArea_Green(unsigned char value) { m_settings.Set(&TDSVideoSettings::calAreaGreen, value); }
    void SetF_Filter_CalArea_Blue(unsigned char value) { m_settings.Set(&TDSVideoSettings::calAreaBlue, value); }
    int ExposurePer() const { return m_settings.Get(&TDSVideoSettings::exposurePer); }
    void SetF_ExposurePer(int value) { m_settings.Set(&TDSVideoSettings::exposurePer, value); }
    int EdgeT() const { return m_settings.Get(&TDSVideoSettings::edgeT); }
    unsigned char EdgeRed() const { return m_settings.Get(&TDSVideoSettings::edgeRed); }
    unsigned char EdgeGreen() const { return m_settings.Get(&TDSVideoSettings::edgeGreen); }
    unsigned char EdgeBlue() const { return m_settings.Get(&TDSVideoSettings::edgeBlue); }
    bool EdgeOnlyEdge() const { return m_settings.Get(&TDSVideoSettings::edgeOnlyEdge); }
    void SetF_EdgeT(int value) { m_settings.Set(&TDSVideoSettings::edgeT, value); }
    void SetF_EdgeRed(unsigned char value) { m_settings.Set(&TDSVideoSettings::edgeRed, value); }
    void SetF_EdgeGreen(unsigned char value) { m_settings.Set(&TDSVideoSettings::edgeGreen, value); }
    void SetF_EdgeBlue(unsigned char value) { m_settings.Set(&TDSVideoSettings::edgeBlue, value); }
    void SetF_EdgeOnlyEdge(bool value) { m_settings.Set(&TDSVideoSettings::edgeOnlyEdge, value); }

    // left, top, right, bottom (buffer coordinates), buffer, width, height
    TDSVideoEvent<TDSVideo*, int, int, int, int, unsigned char*, int, int> OnUserDefineFilter;
    // area, area unit text
    TDSVideoEvent<TDSVideo*, float, QString> OnFilterCalArea;

    // ---- Histogram, threshold, labelling, counting and calibration (tdsvideofilters.cpp, tdsvideomeasuring.cpp) -----

    // Frame thread.
    void CountRegion();
    void CountExRegion();
    virtual void FilterCount();
    virtual void FilterCountEx();

    // The records handed out here may be read and changed on any thread: a counting run takes one copy of
    // their settings, and a table's Counts are those of one whole run (dsvideocounting.h).
    TCountUnits* GetCountUnits() { return &m_counting.Units(); }
    int Filter_Object1Count() const { return m_counting.Object1Count(); }
    int Filter_Object2Count() const { return m_counting.Object2Count(); }
    TCountExUnit* CountExUnit(int index) { return m_counting.CountExUnit(index); }
    void CountEx_ClearAll() { m_counting.CountEx_ClearAll(); }
    bool CountEx_Clear(int index) { return m_counting.CountEx_Clear(index); }
    int CountEx_Add(int index, int minimum, int maximum, unsigned char red, unsigned char green, unsigned char blue) {
        return m_counting.CountEx_Add(index, minimum, maximum, red, green, blue);
    }
    bool CountEx_Get(int index, int k, int& minimum, int& maximum, unsigned char& red, unsigned char& green,
                     unsigned char& blue) const {
        return m_counting.CountEx_Get(index, k, minimum, maximum, red, green, blue);
    }
    bool CountEx_Set(int index, int k, int minimum, int maximum, unsigned char red, unsigned char green,
                     unsigned char blue) {
        return m_counting.CountEx_Set(index, k, minimum, maximum, red, green, blue);
    }
    bool CountEx_GetT(int index, int& low, int& high) const { return m_counting.CountEx_GetT(index, low, high); }
    bool CountEx_SetT(int index, int low, int high) { return m_counting.CountEx_SetT(index, low, high); }

    // On the panel's own histogram record (any thread, one at a time).
    bool Histogram(const QImage* bitmap) { return m_counting.Histogram(bitmap); }
    int AutoThreshold() { return m_counting.AutoThreshold(); }
    MT_HistogramData HistogramData() const { return m_counting.HistogramData(); }
    bool Calibration(float size);

    TDSVideoEvent<TDSVideo*, int, int> OnFilterCount;
    TDSVideoEvent<TDSVideo*, TCountExUnit*, TCountExUnit*> OnFilterCountEx;

    // ---- Measurement units (tdsvideomeasuring.cpp) ------------------------------------------------------------------

    MTUnitType unit() const { return m_unit; }
    void SetFunit(MTUnitType value);
    float umPerPixel_X() const { return m_umPerPixelX; }
    float umPerPixel_Y() const { return m_umPerPixelY; }
    void SetF_umPerPixel_X(float value);
    void SetF_umPerPixel_Y(float value);
    float ScaleValue() const { return m_scaleValue; }
    void SetFScaleValue(float value);
    QString UnitText() const;
    QString AreaUnitText() const;

    // ---- Tools, mouse editing and cursor (tdsvideodrawing.cpp) ------------------------------------------------------

    // Frame thread: the pass's tool drawing, and the cursor mark.
    void OnMTAction(unsigned char red, unsigned char green, unsigned char blue);
    void Paint_Cursor(int x, int y, const QImage& mark, unsigned char tRed, unsigned char tGreen, unsigned char tBlue,
                      unsigned char red, unsigned char green, unsigned char blue);
    int CursorVisible() const { return m_settings.Get(&TDSVideoSettings::cursorVisible); }
    int CursorX() const { return m_settings.Get(&TDSVideoSettings::cursorX); }
    int CursorY() const { return m_settings.Get(&TDSVideoSettings::cursorY); }
    bool GetShowIE() const { return m_roi->ShowInner(); }
    void SetShowIE(bool value) { m_roi->SetShowInner(value); }
    // The region of interest; its box is the filter region.
    TVtROI& Region() { return *m_roi; }

    // ---- Measurement objects (tdsvideomeasuring.cpp, tdsvideodrawing.cpp; the list: tdsvideoobjects.h) --------------

    // Main thread. Null without a frame or with fewer points than the shape needs.
    TMTObject* MTObject_Add_Line(const TPoint* points, int count) {
        return AddMTObject(TMTObject::KindLine, points, count);
    }
    TMTObject* MTObject_Add_Rectangle(const TPoint* points, int count) {
        return AddMTObject(TMTObject::KindRectangle, points, count);
    }
    TMTObject* MTObject_Add_Polygon(const TPoint* points, int count) {
        return AddMTObject(TMTObject::KindPolygon, points, count);
    }
    TMTObject* MTObject_Add_Circle(const TPoint* points, int count) {
        return AddMTObject(TMTObject::KindCircle, points, count);
    }
    TMTObject* MTObject_Add_Ellipse(const TPoint* points, int count) {
        return AddMTObject(TMTObject::KindEllipse, points, count);
    }
    TMTObject* MTObject_Add_Irregular(const TPoint* points, int count) {
        return AddMTObject(TMTObject::KindIrregular, points, count);
    }
    TMTObject* MTObject_Add_Angle(const TPoint* points, int count) {
        return AddMTObject(TMTObject::KindAngle, points, count);
    }
    TMTObject* MTObject_Add_FreeLine(const TPoint* points, int count) {
        return AddMTObject(TMTObject::KindFreeLine, points, count);
    }
    QString NewMTObjectCaption(const QString& prefix) const { return m_objects.NewCaption(prefix); }
    bool SearchMTObject(const QString& caption) const { return m_objects.Contains(caption); }
    int GetObjectCount() const { return m_objects.Count(); }
    int ObjectCount() const { return GetObjectCount(); }
    // The object at index (list order), null outside the list.
    TMTObject* MTObject(int index) const { return m_objects.At(index); }
    TPaintPanel* NewPaintPanel(int x, int y, const QString& text) { return m_objects.NewLabel(x, y, text); }

    void ClearAllSelected() { m_objects.ClearSelection(); }
    TMTObject* GetSelectedMTObject() const { return DeviceOpened() ? m_objects.Selected() : nullptr; }
    void OnPaintPanelSelected(TPaintPanel* sender) { m_objects.SelectByLabel(sender); }
    void On_SelectCell(int /*column*/, int row, bool& canSelect) {
        canSelect = true;
        m_objects.SelectByGridRow(row);
    }
    void OnStringGridSelect() { m_objects.SelectByCurrentGridRow(); }
    void SetFObjectGridSelectedRow(TMTObject* object) { m_objects.ShowInGrid(object); }
    QTableWidget* ObjectGrid() const { return m_objects.Grid(); }
    void SetFObjectGrid(QTableWidget* grid) { m_objects.SetGrid(grid); }
    void ClearObjectGridByIndex(int row) { m_objects.ClearGridRow(row); }
    void MTObjectDelete(TMTObject* object) { m_objects.RemoveGridRow(object); }
    // Measures the object again and rewrites its grid row.
    void MTObjectChange(TMTObject* object) { m_objects.Change(object); }
    // Fits the line's ends to the luma steps of a backup of the next frame;
    // false when no frame thread runs or the backup does not come in time.
    bool AutoAdjustLineSize(TMTO_M_Line* line);
    // Park the frame thread (with a deadline) and remove objects; nothing without a frame.
    void DeleteSelectedMTObject() { DeleteMTObjects(true); }
    void DeleteAllMTObject() { DeleteMTObjects(false); }

    // Frame thread: every object in the measuring pen colour.
    void Paint_AllObject();
    void PaintAllObjectPanelToBitmap(QImage* bitmap) { m_objects.DrawLabels(bitmap); }
    TPaintPanel* Paint_NewText(int x, int y, const QString& text) { return m_objects.NewText(x, y, text); }
    void Paint_ModifyText(TPaintPanel* label, int index, const QString& text);
    void Paint_Text_Add(TPaintPanel* label, const QString& text);
    void Paint_UpdateText(TPaintPanel* label);
    // Frame thread (from the frame events): drawing into the current frame.
    void Paint_Dot(int x, int y, unsigned char r, unsigned char g, unsigned char b);
    void Paint_Line(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b);
    void Paint_Rectangle(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b);
    void Paint_PolyLine(const TPoint* points, int count, unsigned char r, unsigned char g, unsigned char b);
    void Paint_Polygon(const TPoint* points, int count, unsigned char r, unsigned char g, unsigned char b);
    void Paint_Ellipse(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b);
    // Bitmaps are 24-bit QImage::Format_BGR888 pictures.
    void Paint_DrawBmp(int x, int y, const QImage* bitmap);
    void Paint_DrawBmpEx(int x, int y, const QImage* bitmap, unsigned char r, unsigned char g, unsigned char b);
    void Paint_DrawBmpEx2(int x, int y, const QImage* bitmap, unsigned char r, unsigned char g, unsigned char b,
                          float alpha);
    static QString xFloatToStr(float value, int digits);

    QColor CurrentMeasurePenColor() const { return QColor::fromRgb(m_settings.Get(&TDSVideoSettings::measurePenRgb)); }
    void SetF_CurrentMeasurePenColor(const QColor& color) {
        m_settings.Set(&TDSVideoSettings::measurePenRgb, color.rgb());
    }
    bool MouseEditing() const { return m_mouse.Editing(); }
    bool MouseBusy() const { return m_mouse.Busy(); }

    // ---- Tools, mouse editing and cursor (tdsvideomeasuring.cpp; the tools: tdsvideomouseediting.h) -----------------

    int mta_Action() const { return m_mouse.Tool(); }
    void SetF_mta_Action(int action) { m_mouse.SetTool(action); }
    void F_OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers /*shift*/, int x, int y) {
        m_mouse.MouseDown(button, x, y);
    }
    void F_OnMouseMove(Qt::MouseButtons held, Qt::KeyboardModifiers /*shift*/, int x, int y) {
        m_mouse.MouseMove(held, x, y);
    }
    void F_OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers /*shift*/, int /*x*/, int /*y*/) {
        m_mouse.MouseUp(button);
    }
    bool AdjustObjectPosition(int x, int y) { return m_mouse.DragObjectTo(x, y); }
    int GetCursorStatus(int x, int y) { return m_mouse.CursorStatusAt(x, y); }
    void DSdoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        F_OnMouseDown(button, shift, x, y);
    }
    void DSdoMouseMove(Qt::MouseButtons held, Qt::KeyboardModifiers shift, int x, int y) {
        F_OnMouseMove(held, shift, x, y);
    }
    void DSdoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        F_OnMouseUp(button, shift, x, y);
    }
    void DSdoMouseDown2(Qt::MouseButton button, Qt::KeyboardModifiers /*shift*/, int x, int y) {
        m_mouse.MouseDownOverLabels(button, x, y);
    }
    void DSdoMouseMove2(Qt::MouseButtons held, Qt::KeyboardModifiers /*shift*/, int x, int y) {
        m_mouse.MouseMoveOverLabels(held, x, y);
    }
    void DSdoMouseUp2(Qt::MouseButton button, Qt::KeyboardModifiers /*shift*/, int /*x*/, int /*y*/) {
        m_mouse.MouseUpOverLabels(button);
    }
    int OnMTObjectMouseDown(int x, int y) const { return m_objects.LabelAt(x, y); }
    bool SetROI(int left, int top, int right, int bottom);
    bool SetROIMargin(int left, int top, int right, int bottom);
    void GetROIMargin(int* left, int* top, int* right, int* bottom) const;
    bool CannotAdjustROIsize() const { return m_mouse.CannotAdjustRegionSize(); }
    void SetF_CannotAdjustROIsize(bool value) { m_mouse.SetCannotAdjustRegionSize(value); }
    bool ShowCross() const { return m_settings.Get(&TDSVideoSettings::showCross); }
    void SetFShowCross(bool value) { m_settings.Set(&TDSVideoSettings::showCross, value); }
    bool AutoTrackCross() const { return m_mouse.AutoTrackCross(); }
    void SetFAutoTrackCross(bool value) { m_mouse.SetAutoTrackCross(value); }
    bool ShowScale() const { return m_settings.Get(&TDSVideoSettings::showScale); }
    void SetFShowScale(bool value) { m_settings.Set(&TDSVideoSettings::showScale, value); }
    TPoint CrossPoint() const { return m_mouse.CrossPoint(); }
    void SetFCursorVisible(int value);
    void SetFCursorX(int value) { m_settings.Set(&TDSVideoSettings::cursorX, value); }
    void SetFCursorY(int value) { m_settings.Set(&TDSVideoSettings::cursorY, value); }
    bool CursorFlash() const { return m_settings.Get(&TDSVideoSettings::cursorFlash); }
    void SetFCursorFlash(bool value) { m_settings.Set(&TDSVideoSettings::cursorFlash, value); }
    QColor CursorColor() const { return QColor::fromRgb(m_settings.Get(&TDSVideoSettings::cursorRgb)); }
    void SetFCursorColor(const QColor& color) { m_settings.Set(&TDSVideoSettings::cursorRgb, color.rgb()); }
    bool isCursorOver(int x, int y) const;
    // The colour under the mouse: x, y, red, green, blue (main thread).
    TDSVideoEvent<TDSVideo*, int, int, unsigned char, unsigned char, unsigned char> OnMouseMoveEx;

    // ---- Device controls and property dialogs ------------------------------------------------------------------

protected:
    platform::capture::CaptureSource* CaptureSourceOfPanel() const override;
    QWidget* DialogOwnerOfPanel() override { return this; }
    bool ApplyTvStandard(platform::capture::DeviceControls& controls, std::uint32_t standard) override;

    void paintEvent(QPaintEvent* event) override;
    // The mouse handlers take picture coordinates: positions inside the panel's border.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Grab { Frame, NoNewFrame, Failed };

    // Graph.
    void TakeProcessCapture();
    void FreeFormats();
    void StopFrameThread();

    // Frames (frame thread).
    // The next sample from the source, waiting up to FrameWait for it.
    Grab FetchSample();
    // Makes the sample the frame (averaging, background layer, reference counting).
    Grab PrepareFrame();
    Grab GrabFirst();
    void CountAgainstReference();
    void ResizeToFrame(int width, int height);
    TFilterRegion FilterRegion() const;
    void ReleaseNoiseHistory();
    // Applies change to the settings and, when it returns true, derives the gain tables in the same step.
    void SetGains(const std::function<bool(TDSVideoSettings&)>& change);
    void WaitForFilterPass();

    // Units.
    void RecomputeUnitScales();
    // Stores a changed unit setting, derives the unit scales and texts again and re-measures every object.
    template <typename Setting> void ChangeUnitSetting(Setting& setting, Setting value);

    // ---- Component and capture graph
    QStringList m_videoDeviceList;
    std::vector<platform::capture::DeviceEntry> m_deviceEntries;
    int m_videoDeviceIndex = -1;
    // The bound device; it streams while previewing.
    std::unique_ptr<platform::capture::CaptureSource> m_source;
    int m_videoFormatCount = 0;
    int m_videoFormatSize = 0;
    std::vector<platform::capture::FormatRecord> m_formatCaps;
    QStringList m_videoFormatGUIDList;
    bool m_previewing = false;
    bool m_autoVideoSize = true;
    std::unique_ptr<TDSVideoPreviewThread> m_thread;
    TDSVideoFrameThreadControl m_threadControl;
    std::atomic<bool> m_penReload{false};
    // The settings every frame is worked by.
    TDSVideoSettingsSlot m_settings;
    QColor m_currentPenColor{255, 0, 0};
    std::atomic<QRgb> m_currentPenRgb{qRgb(255, 0, 0)};

    // ---- Frames, painting and stills
    // The frame: the frame thread's while it runs; the main thread's after it is joined.
    std::vector<unsigned char> m_frameBuffer;
    std::atomic<int> m_frameWidth{0};
    std::atomic<int> m_frameHeight{0};
    std::atomic<int> m_frameBytes{0};
    platform::capture::CaptureFrame m_sample;
    std::int64_t m_lastSequence = 0;
    std::atomic<int> m_requestedClientSize{-1};
    // The frame thread's calls to the main thread: the region's new mask, the panel's size, repaints.
    platform::thread::WindowThreadMailbox m_mainThreadCalls;
    // The last painted frame, top-down, and whether a repaint for it is queued.
    mutable std::mutex m_shownGuard;
    QImage m_shown;
    bool m_repaintQueued = false;
    QImage m_logo;
    TDSVideoStills m_stills;
    TDSVideoFrameBackup m_backup;
    TDSVideoFrameConditioning m_conditioning;
    TDSVideoReferenceCounting m_referenceCounting;

    // ---- AVI recording and compressor list
    TDSVideoRecorder m_recorder;

    // ---- Region filters and colour gains
    TDSVideoFilterStage m_filterStage;

    // ---- Histogram, threshold, labelling, counting and calibration
    TDSVideoCounting m_counting;

    // ---- Measurement units
    MTUnitType m_unit = MT_um;
    float m_umPerPixelX = 1.0f;
    float m_umPerPixelY = 1.0f;
    float m_scaleValue = 2.0f;
    QString m_unitText = QStringLiteral(" um");
    std::atomic<float> m_unitScaleX{2.0f};
    std::atomic<float> m_unitScaleY{2.0f};
    mutable std::mutex m_unitTextGuard; // the area unit text, read by filter 10 on the frame thread
    QString m_areaUnitText = QStringLiteral(" squm");

    // ---- Tools, mouse editing and cursor
    std::unique_ptr<TVtROI> m_roi;
    std::array<QImage, 5> m_cursorMarks = DSCursorMarks();
    // ---- Measurement objects and mouse editing
    TMTObject* AddMTObject(TMTObject::ShapeKind kind, const TPoint* points, int count);
    TDSVideoObjects::Units ObjectUnits() const;
    void DeleteMTObjects(bool selectedOnly);
    // Client coordinates are picture coordinates: they start inside the panel's border.
    QPoint ClientOrigin() const { return contentsRect().topLeft(); }
    TDSVideoObjects m_objects{*this};
    TDSVideoMouseEditing m_mouse{*this, m_objects, *m_roi};

    // ---- Device controls and property dialogs
};
