/*
 * Runs one small check for each listed property of a measuring panel and a capture panel. Two
 * functions build tables of Property rows, in which writable and readOnly wrap the panel's getters
 * and setters behind QVariant. For each panel the data slot adds one test row per entry, holding
 * its name and index; the test slot builds the table again, picks the entry by that index and
 * hands it with a new panel to checkProperty. Both builds must therefore give the same entries in
 * the same order. The codec driver is registered once, ahead of the tests in which panels fill
 * their compressor lists.
 */
#include "imaging/dscap/tdscappanel.h"
#include "imaging/dsvideo/tdsvideo.h"

#include "support/video/codecdriver.h"

#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <type_traits>
#include <vector>

namespace {

// Expected values and getter results both pass through here, so the two sides of a comparison hold
// the same type. An enumerator is stored as its int value, which the setter made by writable turns
// back into the enum; other types, widget pointers included, are stored as they are.
template <typename T> QVariant asVariant(const T& value) {
    if constexpr (std::is_enum_v<T>)
        return int(value);
    else
        return QVariant::fromValue(value);
}

// One published property: its value on a new panel, a value to put and what a get gives after the put (the put
// value unless the setter's rule refuses it). A read-only property has no setter.
template <typename Panel> struct Property {
    // Becomes the label of the test row, so the output names the property that failed.
    QString name;
    // The values are held as asVariant makes them: for an enum such as M::MT_um this is an int.
    QVariant initial;
    // Left invalid for a read-only property, like afterPut; checkProperty returns before it reads
    // either.
    QVariant put;
    QVariant afterPut;
    std::function<QVariant(Panel&)> get;
    // An empty function is what marks a property as read-only. It must be tested before the call,
    // because calling an empty std::function throws.
    std::function<void(Panel&, const QVariant&)> set;
};

// Panel is named by the caller, while T is deduced from initial and put together, so both need
// exactly the same type. That is why the tables write UChar(255) beside UChar(1) and cast nullptr
// to the widget pointer type. An afterPut that is given must be a std::optional of that same T, as
// in std::optional<int>(0), because a bare 0 could not be deduced.
template <typename Panel, typename T, typename Getter, typename Setter>
Property<Panel> writable(const char* name, Getter get, Setter set, T initial, T put, std::optional<T> afterPut = {}) {
    // Without an afterPut the put value itself is expected back. The lambdas copy get and set,
    // since they run after this function has returned. The getter's result is converted to T
    // first, so a getter that returns a reference or a related type still yields a variant of the
    // expected type.
    return {QString::fromLatin1(name),
            asVariant(initial),
            asVariant(put),
            asVariant(afterPut.value_or(put)),
            [get](Panel& panel) { return asVariant(T(std::invoke(get, panel))); },
            [set](Panel& panel, const QVariant& value) {
                // An enum arrives as the int that asVariant made of it and is cast back before the
                // call: M::BFM_B is stored as a number and reaches the setter as an enumerator.
                if constexpr (std::is_enum_v<T>)
                    std::invoke(set, panel, T(value.toInt()));
                else
                    std::invoke(set, panel, value.value<T>());
            }};
}

// Here T comes from initial alone. The getter may be a member function pointer or any callable
// that takes the panel, which is how VersionID, read as a value and not called, fits into the
// table through a lambda.
template <typename Panel, typename T, typename Getter>
Property<Panel> readOnly(const char* name, Getter get, T initial) {
    // The empty last member leaves set without a target, and checkProperty stops after the initial
    // value when it sees that.
    return {QString::fromLatin1(name),
            asVariant(initial),
            {},
            {},
            [get](Panel& panel) { return asVariant(T(std::invoke(get, panel))); },
            {}};
}

using M = TDSVideo;
using C = TDScapPanel;
using UChar = unsigned char;

// The measuring panel's published properties but the canvas and the events.
std::vector<Property<M>> measuringPanelProperties(QTableWidget* grid) {
    // Named once because the colour rows share them; each such row starts at one colour and puts
    // another.
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    // Each put value differs from the initial one, so a setter that does nothing fails its row.
    // Keep this when adding a row. The fractions, such as 2.5f and 1.25f, are exact in binary, so
    // plain equality is enough for them. The grid comes from the caller and must outlive the rows
    // and the panel it is put into.
    return {
        writable<M>("CurrentPenColor", &M::CurrentPenColor, &M::SetF_CurrentPenColor, red, blue),
        writable<M>("CurrentMeasurePenColor", &M::CurrentMeasurePenColor, &M::SetF_CurrentMeasurePenColor, red, blue),
        writable<M>("FlickeringLine", &M::FlickeringLine, &M::SetF_FlickeringLine, true, false),
        writable<M>("CurrentCompressIndex", &M::CurrentCompressIndex, &M::SetF_CurrentCompressIndex, 0, 1),
        readOnly<M>("hasConfigureBox", &M::hasConfigureBox, false),
        readOnly<M>("hasAboutBox", &M::hasAboutBox, false),
        readOnly<M>("VideoRecodeing", &M::VideoRecodeing, false),
        readOnly<M>("BackupStatus", &M::BackupStatus, M::MTBS_NULL),
        writable<M>("mta_Action", &M::mta_Action, &M::SetF_mta_Action, -2, 3),
        writable<M>("umPerPixel_X", &M::umPerPixel_X, &M::SetF_umPerPixel_X, 1.0f, 2.5f),
        writable<M>("umPerPixel_Y", &M::umPerPixel_Y, &M::SetF_umPerPixel_Y, 1.0f, 0.5f),
        writable<M>("ObjectGrid", &M::ObjectGrid, &M::SetFObjectGrid, static_cast<QTableWidget*>(nullptr), grid),
        readOnly<M>("ObjectCount", &M::ObjectCount, 0),
        readOnly<M>("Filter_ThresholdArea", &M::Filter_ThresholdArea, 0.0f),
        readOnly<M>(
            "VersionID", [](M& panel) { return panel.VersionID; }, 1000),
        writable<M>("unit", &M::unit, &M::SetFunit, M::MT_um, M::MT_mm),
        writable<M>("ShowCross", &M::ShowCross, &M::SetFShowCross, false, true),
        writable<M>("ShowScale", &M::ShowScale, &M::SetFShowScale, false, true),
        writable<M>("AutoTrackCross", &M::AutoTrackCross, &M::SetFAutoTrackCross, false, true),
        writable<M>("FrameRate", &M::FrameRate, &M::SetF_FrameRate, 10, 25),
        readOnly<M>("Previewing", &M::Previewing, false),
        readOnly<M>("VideoDeviceIndex", &M::VideoDeviceIndex, -1),
        readOnly<M>("VideoDeviceList", &M::VideoDeviceList, QStringList()),
        readOnly<M>("TVFormatList", &M::TVFormatList, QStringList()),
        readOnly<M>("HasWDMCaptureDialog_Filter", &M::F_HasWDMCaptureDialog_Filter, false),
        readOnly<M>("HasWDMCaptureDialog_Pin", &M::F_HasWDMCaptureDialog_Pin, false),
        readOnly<M>("HasWDMCaptureDialog_Crossbar", &M::F_HasWDMCaptureDialog_Crossbar, false),
        writable<M>("Filter_BrightnessValue", &M::Filter_BrightnessValue, &M::SetF_Filter_BrightnessValue, 30, 60),
        writable<M>("Filter_InRedTValue", &M::Filter_InRedTValue, &M::SetF_Filter_InRedTValue, 127, 10),
        writable<M>("Filter_InRedUseThreshold", &M::Filter_InRedUseThreshold, &M::SetF_Filter_InRedUseThreshold, false,
                    true),
        writable<M>("Filter_InGreenTValue", &M::Filter_InGreenTValue, &M::SetF_Filter_InGreenTValue, 127, 20),
        writable<M>("Filter_InGreenUseThreshold", &M::Filter_InGreenUseThreshold, &M::SetF_Filter_InGreenUseThreshold,
                    false, true),
        writable<M>("Filter_InBlueTValue", &M::Filter_InBlueTValue, &M::SetF_Filter_InBlueTValue, 127, 30),
        writable<M>("Filter_InBlueUseThreshold", &M::Filter_InBlueUseThreshold, &M::SetF_Filter_InBlueUseThreshold,
                    false, true),
        writable<M>("Filter_ThresholdValue", &M::Filter_ThresholdValue, &M::SetF_Filter_ThresholdValue, 127, 90),
        writable<M>("Filter_LessThanThreshold", &M::Filter_LessThanThreshold, &M::SetF_Filter_LessThanThreshold, true,
                    false),
        writable<M>("Filter_CalArea_Red", &M::Filter_CalArea_Red, &M::SetF_Filter_CalArea_Red, UChar(255), UChar(1)),
        writable<M>("Filter_CalArea_Green", &M::Filter_CalArea_Green, &M::SetF_Filter_CalArea_Green, UChar(0),
                    UChar(2)),
        writable<M>("Filter_CalArea_Blue", &M::Filter_CalArea_Blue, &M::SetF_Filter_CalArea_Blue, UChar(0), UChar(3)),
        writable<M>("ExposurePer", &M::ExposurePer, &M::SetF_ExposurePer, 0, 5),
        writable<M>("FilterEnabled", &M::FilterEnabled, &M::SetF_FilterEnabled, false, true),
        writable<M>("MTFID", &M::MTFID, &M::SetF_MTFID, 0, 12),
        writable<M>("ColorFilter_Ra", &M::ColorFilter_Ra, &M::SetF_ColorFilter_Ra, 1.0f, 1.5f),
        writable<M>("ColorFilter_Ga", &M::ColorFilter_Ga, &M::SetF_ColorFilter_Ga, 1.0f, 0.5f),
        writable<M>("ColorFilter_Ba", &M::ColorFilter_Ba, &M::SetF_ColorFilter_Ba, 1.0f, 1.25f),
        readOnly<M>("Filter_Object1Count", &M::Filter_Object1Count, 0),
        readOnly<M>("Filter_Object2Count", &M::Filter_Object2Count, 0),
        writable<M>("RemoveNoiseLevel", &M::RemoveNoiseLevel, &M::SetF_RemoveNoiseLevel, 5, 7),
        writable<M>("EdgeT", &M::EdgeT, &M::SetF_EdgeT, 40000, 1234),
        writable<M>("EdgeRed", &M::EdgeRed, &M::SetF_EdgeRed, UChar(255), UChar(4)),
        writable<M>("EdgeGreen", &M::EdgeGreen, &M::SetF_EdgeGreen, UChar(255), UChar(5)),
        writable<M>("EdgeBlue", &M::EdgeBlue, &M::SetF_EdgeBlue, UChar(255), UChar(6)),
        writable<M>("EdgeOnlyEdge", &M::EdgeOnlyEdge, &M::SetF_EdgeOnlyEdge, true, false),
        readOnly<M>("CompressList", &M::CompressList, QStringList()),
        writable<M>("RN_On", &M::RN_On, &M::SetF_RN_On, false, true),
        writable<M>("RN_Level", &M::RN_Level, &M::SetF_RN_Level, 3, 4),
        writable<M>("ShowIE", &M::GetShowIE, &M::SetShowIE, false, true),
        writable<M>("BK_On", &M::BK_On, &M::SetF_BK_On, false, true),
        writable<M>("CannotAdjustROIsize", &M::CannotAdjustROIsize, &M::SetF_CannotAdjustROIsize, false, true),
        writable<M>("BkRed", &M::BkRed, &M::SetF_BkRed, UChar(0), UChar(7)),
        writable<M>("BkGreen", &M::BkGreen, &M::SetF_BkGreen, UChar(0), UChar(8)),
        writable<M>("BkBlue", &M::BkBlue, &M::SetF_BkBlue, UChar(0), UChar(9)),
        readOnly<M>("VideoFormatCount", &M::VideoFormatCount, 0),
        readOnly<M>("VideoFormatSize", &M::VideoFormatSize, 0),
        readOnly<M>("VideoFormatGUIDList", &M::VideoFormatGUIDList, QStringList()),
        writable<M>("CursorVisible", &M::CursorVisible, &M::SetFCursorVisible, -1, 2),
        writable<M>("CursorX", &M::CursorX, &M::SetFCursorX, 0, 17),
        writable<M>("CursorY", &M::CursorY, &M::SetFCursorY, 0, 19),
        writable<M>("CursorColor", &M::CursorColor, &M::SetFCursorColor, green, blue),
        writable<M>("CursorFlash", &M::CursorFlash, &M::SetFCursorFlash, false, true),
        readOnly<M>("BasicFrame_StartTotal", &M::BasicFrame_StartTotal, 0),
        readOnly<M>("BasicFrame_CurrentTotal", &M::BasicFrame_CurrentTotal, 0),
        writable<M>("BasicFrameRender", &M::BasicFrameRender, &M::SetFBasicFrameRender, false, true),
        writable<M>("BasicFrameRed", &M::BasicFrameRed, &M::SetFBasicFrameRed, UChar(255), UChar(10)),
        writable<M>("BasicFrameGreen", &M::BasicFrameGreen, &M::SetFBasicFrameGreen, UChar(255), UChar(11)),
        writable<M>("BasicFrameBlue", &M::BasicFrameBlue, &M::SetFBasicFrameBlue, UChar(255), UChar(12)),
        writable<M>("BasicFramePointNotifyValue", &M::BasicFramePointNotifyValue, &M::SetFBasicFramePointNotifyValue,
                    100, 40),
        writable<M>("BasicFramePaintPoint", &M::BasicFramePaintPoint, &M::SetFBasicFramePaintPoint, false, true),
        writable<M>("BasicFramePointRed", &M::BasicFramePointRed, &M::SetFBasicFramePointRed, UChar(0), UChar(13)),
        writable<M>("BasicFramePointGreen", &M::BasicFramePointGreen, &M::SetFBasicFramePointGreen, UChar(255),
                    UChar(14)),
        writable<M>("BasicFramePointBlue", &M::BasicFramePointBlue, &M::SetFBasicFramePointBlue, UChar(0), UChar(15)),
        writable<M>("BasicFrame_Mode", &M::BasicFrame_Mode, &M::SetFBasicFrame_Mode, M::BFM_A, M::BFM_B),
    };
}

// The capture panel's published properties but the events.
std::vector<Property<C>> capturePanelProperties(QSlider* bar) {
    // Both compressor lists of a new panel hold the single entry UnCompress, so index 0 is the one
    // valid choice at first. The VideoCompressIndex row puts 1, which needs the entries that
    // checkProperty has the panel add before the put. The bar stays owned by the caller; the table
    // keeps just its address.
    return {
        readOnly<C>("StreamStyle", &C::StreamStyle, DScap_None),
        readOnly<C>("Duration", &C::Duration, 0.0),
        readOnly<C>("CurrentPosition", &C::CurrentPosition, 0.0),
        writable<C>("FileName", &C::FileName, &C::SetF_FileName, QString(), QStringLiteral("clip.avi")),
        writable<C>("Loop", &C::Loop, &C::SetF_Loop, true, false),
        writable<C>("RecordFileName", &C::RecordFileName, &C::SetF_RecordFileName, QString(),
                    QStringLiteral("record.avi")),
        writable<C>("CapAudio", &C::CapAudio, &C::SetF_CapAudio, true, false),
        writable<C>("AutoVideoSize", &C::AutoVideoSize, &C::SetF_AutoVideoSize, false, true),
        readOnly<C>("VideoDeviceList", &C::VideoDeviceList, QStringList()),
        readOnly<C>("AudioDeviceList", &C::AudioDeviceList, QStringList()),
        readOnly<C>("VideoDeviceIndex", &C::VideoDeviceIndex, -1),
        readOnly<C>("AudioDeviceIndex", &C::AudioDeviceIndex, -1),
        readOnly<C>("HasVfwCaptureDialog_Format", &C::F_HasVfwCaptureDialog_Format, false),
        readOnly<C>("HasVfwCaptureDialog_Source", &C::F_HasVfwCaptureDialog_Source, false),
        readOnly<C>("HasVfwCaptureDialog_Display", &C::F_HasVfwCaptureDialog_Display, false),
        readOnly<C>("HasWDMCaptureDialog_Filter", &C::F_HasWDMCaptureDialog_Filter, false),
        readOnly<C>("HasWDMCaptureDialog_Pin", &C::F_HasWDMCaptureDialog_Pin, false),
        readOnly<C>("HasWDMPreviewDialog_Pin", &C::F_HasWDMPreviewDialog_Pin, false),
        readOnly<C>("HasWDMCaptureDialog_Crossbar", &C::F_HasWDMCaptureDialog_Crossbar, false),
        writable<C>("FileTrackBar", &C::FileTrackBar, &C::SetF_FileTrackBar, static_cast<QSlider*>(nullptr), bar),
        readOnly<C>("TrackBarGuard", &C::TrackBarGuard, true),
        readOnly<C>("TVFormatList", &C::TVFormatList, QStringList()),
        readOnly<C>("VideoCompressList", &C::VideoCompressList, QStringList{QStringLiteral("UnCompress")}),
        writable<C>("VideoCompressIndex", &C::VideoCompressIndex, &C::SetF_VideoCompressIndex, 0, 1),
        readOnly<C>("AudioCompressList", &C::AudioCompressList, QStringList{QStringLiteral("UnCompress")}),
        // No sound compressor is offered, so every other index is past the list and ignored.
        writable<C>("AudioCompressIndex", &C::AudioCompressIndex, &C::SetF_AudioCompressIndex, 0, 1,
                    std::optional<int>(0)),
        writable<C>("FullFilter_RemoveNoise", &C::FullFilter_RemoveNoise, &C::SetF_FullFilter_RemoveNoise, false, true),
        writable<C>("FullFilter_RemoveNoiseLevel", &C::FullFilter_RemoveNoiseLevel,
                    &C::SetF_FullFilter_RemoveNoiseLevel, 1, 3),
        readOnly<C>("VideoRecodeing", &C::VideoRecodeing, false),
    };
}

// Adds one row per table entry, read-only ones included, and must be called from a data slot,
// where QTest accepts columns and rows.
template <typename Panel> void addRows(const std::vector<Property<Panel>>& properties) {
    // Just the position goes into the test data, so Property, with its std::function members, need
    // not be a type that Qt's meta-type system knows.
    QTest::addColumn<int>("index");
    for (std::size_t k = 0; k < properties.size(); ++k)
        QTest::newRow(qPrintable(properties[k].name)) << int(k);
}

// A new panel gives the initial value; a writable one gives the value put, read back. The compressor lists are
// filled between the two, so that a compressor index has an entry to choose.
template <typename Panel> void checkProperty(const Property<Panel>& property, Panel& panel) {
    // This comes before any call that changes the panel, so it sees the state the constructor
    // left. A failed QCOMPARE returns from this function alone; the calling slot goes on and still
    // detaches its widget.
    QCOMPARE(property.get(panel), property.initial);
    if (!property.set)
        return;
    // Each panel type fills its list through its own method, and if constexpr compiles just the
    // call that belongs to the panel at hand.
    if constexpr (std::is_same_v<Panel, TDSVideo>)
        panel.RefreshCompressList();
    else
        panel.InitVideoCompress();
    property.set(panel, property.put);
    // Compared with afterPut and not with put, because a setter may refuse a value:
    // AudioCompressIndex is put 1 and must still give 0. Widget pointers compare by address.
    QCOMPARE(property.get(panel), property.afterPut);
}

} // namespace

// Each test slot runs once per row of the data slot that has the same name with _data added. The
// two widgets are shared by the whole run, while panels are made anew for each row.
class TestPanelProperties : public QObject {
    Q_OBJECT

    QTableWidget grid;
    QSlider bar;

private slots:
    // QTest calls this once before the other slots and skips them if it fails, so no panel is
    // tested without the driver.
    void initTestCase() { QVERIFY(registerBuiltCodecDriver()); }

    void measuringPanel_data() { addRows(measuringPanelProperties(&grid)); }
    void measuringPanel() {
        QFETCH(int, index);
        // A panel of its own for each row keeps a value put by an earlier row from being taken for
        // an initial value.
        TDSVideo panel;
        // The table is a temporary that lives until the end of this statement, so the reference to
        // one of its entries holds for the length of the call but must not be kept.
        checkProperty(measuringPanelProperties(&grid)[std::size_t(index)], panel);
        // Takes the shared grid out of the panel before the panel is destroyed. It is done after
        // every row, though just the ObjectGrid row puts the grid in.
        panel.SetFObjectGrid(nullptr);
    }

    void capturePanel_data() { addRows(capturePanelProperties(&bar)); }
    void capturePanel() {
        QFETCH(int, index);
        TDScapPanel panel;
        // As in measuringPanel, the index is valid because the data slot counted the same table.
        checkProperty(capturePanelProperties(&bar)[std::size_t(index)], panel);
        // Detaches the shared slider while the panel still exists; for rows other than
        // FileTrackBar the pointer was never set.
        panel.SetF_FileTrackBar(nullptr);
    }
};

// Widgets are members of the test object, so an application object must exist before it. This
// macro makes the application first and the test object second, which QTEST_APPLESS_MAIN would not
// do.
QTEST_MAIN(TestPanelProperties)
#include "test_panelproperties.moc"
