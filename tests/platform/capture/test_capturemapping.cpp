/*
 * Tests the tables and conversions that present V4L2 devices in terms of analog standard masks,
 * property numbers, crossbar pins, subtype GUIDs and 100-nanosecond frame times. The tests call
 * plain functions with fixed values, so they need no capture device and share no state. Where a
 * mapping works both ways, the result is fed back to show what survives the round trip. Input
 * without a counterpart has to give an empty optional, an empty list or zero, depending on the
 * function.
 */
#include "platform/capture/controlmapping.h"
#include "platform/capture/crossbarmapping.h"
#include "platform/capture/formatmapping.h"
#include "platform/capture/tvstandardtable.h"

#include <QTest>

#include <linux/videodev2.h>

using namespace platform::capture;

// Qt Test keeps column values as meta types, so these optionals must be declared before addColumn
// and QFETCH can use them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

class TestCaptureMapping : public QObject {
    Q_OBJECT
private slots:
    // Callers address the table by position, so the count and the entries at the start, middle and
    // end are pinned. Inserting or moving an entry shifts the positions after it.
    void tableHoldsNineteenStandardsInOrder() {
        QCOMPARE(TvStandardCount(), 19);
        QCOMPARE(TvStandardNameAt(0), QStringLiteral("None"));
        QCOMPARE(TvStandardMaskAt(0), 0u);
        QCOMPARE(TvStandardNameAt(7), QStringLiteral("PAL_I"));
        QCOMPARE(TvStandardMaskAt(7), 0x100u);
        QCOMPARE(TvStandardNameAt(18), QStringLiteral("SECAM_L1"));
        QCOMPARE(TvStandardMaskAt(18), 0x80000u);
        // One bit per entry, rising with the entry: no entry names PAL_G or PAL_N_COMBO.
        for (int entry = 2; entry < TvStandardCount(); ++entry)
            QVERIFY(TvStandardMaskAt(entry) > TvStandardMaskAt(entry - 1));
        // These two bits can occur in a mask although no entry names them; the tests below show
        // what each lookup then returns.
        for (int entry = 0; entry < TvStandardCount(); ++entry)
            QVERIFY((TvStandardMaskAt(entry) & (AnalogPalG | AnalogPalNCombo)) == 0);
    }

    void availableStandardsAreListedInTableOrder_data() {
        QTest::addColumn<std::uint32_t>("mask");
        QTest::addColumn<QStringList>("names");
        // An empty mask gives the entry "None", not an empty list.
        QTest::newRow("none offered") << 0u << QStringList{"None"};
        QTest::newRow("PAL_B and NTSC_M") << (0x10u | 0x1u) << QStringList{"NTSC_M", "PAL_B"};
        // The mask is not zero, but its one bit has no name, so the list is empty and "None" does
        // not appear.
        QTest::newRow("only PAL_G") << AnalogPalG << QStringList{};
        // A bit without a name is dropped and does not disturb the others.
        QTest::newRow("PAL_I, SECAM_L1, PAL_N_COMBO")
            << (0x100u | 0x80000u | AnalogPalNCombo) << QStringList{"PAL_I", "SECAM_L1"};
    }
    void availableStandardsAreListedInTableOrder() {
        QFETCH(std::uint32_t, mask);
        QFETCH(QStringList, names);
        QCOMPARE(TvStandardNames(mask), names);
    }

    void currentStandardIsNamedByItsFirstBit_data() {
        QTest::addColumn<std::uint32_t>("mask");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("none") << 0u << std::optional<QString>(QStringLiteral("None"));
        QTest::newRow("PAL_I") << 0x100u << std::optional<QString>(QStringLiteral("PAL_I"));
        // 0x102 holds the bits of PAL_I and NTSC_M_J. The lower one, 0x2, comes first in the table
        // and gives the name.
        QTest::newRow("first of two") << (0x100u | 0x2u) << std::optional<QString>(QStringLiteral("NTSC_M_J"));
        // No name at all, as distinct from the name "None" that a zero mask gets.
        QTest::newRow("only PAL_G") << AnalogPalG << std::optional<QString>();
    }
    void currentStandardIsNamedByItsFirstBit() {
        QFETCH(std::uint32_t, mask);
        QFETCH(std::optional<QString>, name);
        QCOMPARE(TvStandardName(mask), name);
    }

    void standardIsSetOnlyByItsExactName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<std::uint32_t>>("mask");
        QTest::newRow("PAL_I") << "PAL_I" << std::optional<std::uint32_t>(0x100u);
        QTest::newRow("SECAM_L1") << "SECAM_L1" << std::optional<std::uint32_t>(0x80000u);
        QTest::newRow("lower case") << "pal_i" << std::optional<std::uint32_t>();
        // "None" is a name in the table but cannot be set: the result is empty rather than a mask
        // of zero.
        QTest::newRow("None") << "None" << std::optional<std::uint32_t>();
        QTest::newRow("PAL_G") << "PAL_G" << std::optional<std::uint32_t>();
        QTest::newRow("prefix") << "PAL" << std::optional<std::uint32_t>();
    }
    void standardIsSetOnlyByItsExactName() {
        QFETCH(QString, name);
        QFETCH(std::optional<std::uint32_t>, mask);
        QCOMPARE(TvStandardMask(name), mask);
    }

    // V4L2 splits some standards more finely than the analog masks do, so several V4L2 bits may
    // share one analog bit. The casts matter because Qt Test requires the exact type of the
    // column, and the kernel's 64-bit type need not be std::uint64_t.
    void standardsMapToV4l2AndBack_data() {
        QTest::addColumn<std::uint64_t>("v4l2");
        QTest::addColumn<std::uint32_t>("analog");
        QTest::newRow("NTSC M") << std::uint64_t(V4L2_STD_NTSC_M) << 0x1u;
        QTest::newRow("NTSC M KR counts as NTSC M") << std::uint64_t(V4L2_STD_NTSC_M_KR) << 0x1u;
        QTest::newRow("PAL K counts as PAL D") << std::uint64_t(V4L2_STD_PAL_K) << 0x20u;
        QTest::newRow("all of PAL") << std::uint64_t(V4L2_STD_PAL) << (0x10u | 0x20u | AnalogPalG | 0x80u | 0x100u);
        QTest::newRow("SECAM LC is SECAM L1") << std::uint64_t(V4L2_STD_SECAM_LC) << 0x80000u;
        QTest::newRow("PAL Nc is PAL N combo") << std::uint64_t(V4L2_STD_PAL_Nc) << AnalogPalNCombo;
        QTest::newRow("ATSC has no counterpart") << std::uint64_t(V4L2_STD_ATSC) << 0u;
    }
    void standardsMapToV4l2AndBack() {
        QFETCH(std::uint64_t, v4l2);
        QFETCH(std::uint32_t, analog);
        QCOMPARE(AnalogStandardsOfV4l2(v4l2), analog);
        // Back to V4L2 and once more: every analog bit survives the round trip.
        QCOMPARE(AnalogStandardsOfV4l2(V4l2StandardsOfAnalog(analog)), analog);
        // The way back need not return the same V4L2 mask, only one that shares a bit with it: PAL
        // K becomes 0x20, which may come back as the wider D and K group. With no analog bit, as
        // for ATSC, there is nothing to share.
        if (analog)
            QVERIFY(V4l2StandardsOfAnalog(analog) & v4l2);
    }

    // The property column holds the plain numbers that callers pass in. An autoId of 0 means that
    // the property has no automatic mode, and its capability flags are then manual only.
    void procAmpPropertiesMapToV4l2Controls_data() {
        QTest::addColumn<int>("property");
        QTest::addColumn<std::uint32_t>("valueId");
        QTest::addColumn<std::uint32_t>("autoId");
        QTest::addColumn<int>("flags");
        const int manual = ControlFlagManual;
        const int both = ControlFlagManual | ControlFlagAuto;
        QTest::newRow("brightness") << 0 << std::uint32_t(V4L2_CID_BRIGHTNESS) << 0u << manual;
        QTest::newRow("contrast") << 1 << std::uint32_t(V4L2_CID_CONTRAST) << 0u << manual;
        QTest::newRow("hue") << 2 << std::uint32_t(V4L2_CID_HUE) << std::uint32_t(V4L2_CID_HUE_AUTO) << both;
        QTest::newRow("saturation") << 3 << std::uint32_t(V4L2_CID_SATURATION) << 0u << manual;
        QTest::newRow("white balance") << 7 << std::uint32_t(V4L2_CID_WHITE_BALANCE_TEMPERATURE)
                                       << std::uint32_t(V4L2_CID_AUTO_WHITE_BALANCE) << both;
        QTest::newRow("gain") << 9 << std::uint32_t(V4L2_CID_GAIN) << std::uint32_t(V4L2_CID_AUTOGAIN) << both;
    }
    void procAmpPropertiesMapToV4l2Controls() {
        QFETCH(int, property);
        QFETCH(std::uint32_t, valueId);
        QFETCH(std::uint32_t, autoId);
        QFETCH(int, flags);
        const auto mapping = ProcAmpMapping(property);
        // QVERIFY leaves the function on failure, so the mapping is not dereferenced when it is
        // empty.
        QVERIFY(mapping);
        QCOMPARE(mapping->valueId, valueId);
        QCOMPARE(mapping->autoId, autoId);
        QCOMPARE(mapping->capabilityFlags(), flags);
    }

    void cameraControlsMapToV4l2Controls() {
        QCOMPARE(CameraControlMapping(int(CameraControlProperty::Pan))->valueId, std::uint32_t(V4L2_CID_PAN_ABSOLUTE));
        QCOMPARE(CameraControlMapping(int(CameraControlProperty::Zoom))->valueId,
                 std::uint32_t(V4L2_CID_ZOOM_ABSOLUTE));
        const auto exposure = CameraControlMapping(int(CameraControlProperty::Exposure));
        QCOMPARE(exposure->valueId, std::uint32_t(V4L2_CID_EXPOSURE_ABSOLUTE));
        QCOMPARE(exposure->autoId, std::uint32_t(V4L2_CID_EXPOSURE_AUTO));
        // V4L2's automatic exposure control is a menu, not a switch, so the mapping has to carry
        // the values for on and off. Writing 1 for "on" would select V4L2_EXPOSURE_MANUAL.
        QCOMPARE(exposure->autoOn, std::int32_t(V4L2_EXPOSURE_APERTURE_PRIORITY));
        QCOMPARE(exposure->autoOff, std::int32_t(V4L2_EXPOSURE_MANUAL));
        QCOMPARE(CameraControlMapping(int(CameraControlProperty::Focus))->autoId, std::uint32_t(V4L2_CID_FOCUS_AUTO));
    }

    // Covers two kinds of miss: numbers inside the range that have no V4L2 control, such as 6 and
    // roll, and numbers outside it, such as -1 and 10. Both must give an empty result and not read
    // past a table.
    void propertiesWithoutV4l2CounterpartMapToNothing_data() {
        QTest::addColumn<bool>("procAmp");
        QTest::addColumn<int>("property");
        QTest::newRow("colour enable") << true << 6;
        QTest::newRow("past the proc amp") << true << 10;
        QTest::newRow("negative") << true << -1;
        QTest::newRow("roll") << false << 2;
        QTest::newRow("past the camera control") << false << 7;
    }
    void propertiesWithoutV4l2CounterpartMapToNothing() {
        QFETCH(bool, procAmp);
        QFETCH(int, property);
        QVERIFY(!(procAmp ? ProcAmpMapping(property) : CameraControlMapping(property)));
    }

    // Apart from the tuner, the rows share V4L2_INPUT_TYPE_CAMERA, so for them only the name can
    // decide the connector. A name that gives no hint, such as "Pattern", falls back to composite.
    void inputsBecomeCrossbarPins_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::uint32_t>("type");
        QTest::addColumn<int>("connector");
        QTest::newRow("tuner") << "Television" << std::uint32_t(V4L2_INPUT_TYPE_TUNER) << ConnectorVideoTuner;
        QTest::newRow("composite") << "Composite1" << std::uint32_t(V4L2_INPUT_TYPE_CAMERA) << ConnectorVideoComposite;
        QTest::newRow("s-video") << "S-Video" << std::uint32_t(V4L2_INPUT_TYPE_CAMERA) << ConnectorVideoSVideo;
        QTest::newRow("black") << "Black" << std::uint32_t(V4L2_INPUT_TYPE_CAMERA) << ConnectorVideoBlack;
        QTest::newRow("webcam") << "Camera 1" << std::uint32_t(V4L2_INPUT_TYPE_CAMERA) << ConnectorVideoUsb;
        QTest::newRow("unknown") << "Pattern" << std::uint32_t(V4L2_INPUT_TYPE_CAMERA) << ConnectorVideoComposite;
    }
    void inputsBecomeCrossbarPins() {
        QFETCH(QString, name);
        QFETCH(std::uint32_t, type);
        QFETCH(int, connector);
        // The input under test stands second and is asked for as pin 1, so a function that always
        // looked at the first input would fail.
        const std::vector<VideoInput> inputs{{QStringLiteral("First"), V4L2_INPUT_TYPE_CAMERA, 0}, {name, type, 0}};
        QCOMPARE(CrossbarPinInfo(inputs, true, 1), std::optional(CrossbarPin{-1, connector}));
    }

    // The output side has a single pin, the decoder, however many inputs there are. Input pins run
    // from 0 to the number of inputs less one.
    void crossbarHasOneDecoderOutputAndRoutesToEveryInput() {
        const std::vector<VideoInput> inputs(2);
        QCOMPARE(CrossbarPinInfo(inputs, false, 0), std::optional(CrossbarPin{-1, ConnectorVideoDecoder}));
        QVERIFY(!CrossbarPinInfo(inputs, false, 1));
        QVERIFY(!CrossbarPinInfo(inputs, true, 2));
        QVERIFY(!CrossbarPinInfo(inputs, true, -1));
        // The arguments are the number of inputs, the output pin and the input pin. With two
        // inputs, output 0 can take input 1, but input 2 and output 1 do not exist; with no
        // inputs, even 0 to 0 is refused.
        QVERIFY(CrossbarCanRoute(2, 0, 1));
        QVERIFY(!CrossbarCanRoute(2, 0, 2));
        QVERIFY(!CrossbarCanRoute(2, 1, 0));
        QVERIFY(!CrossbarCanRoute(0, 0, 0));
    }

    // Most of these GUIDs carry a four-character code in their first group, lowest byte first:
    // 32595559 is 59 55 59 32, or "YUY2". V4L2 calls the same layout YUYV, and I420 YU12, so those
    // codes must be translated, while MJPG passes unchanged. RGB24 has a GUID of its own outside
    // this pattern.
    void pixelFormatsMapToSubtypes_data() {
        QTest::addColumn<std::uint32_t>("fourcc");
        QTest::addColumn<QString>("guid");
        QTest::newRow("BGR24 is RGB24") << std::uint32_t(V4L2_PIX_FMT_BGR24)
                                        << "{E436EB7D-524F-11CE-9F53-0020AF0BA770}";
        QTest::newRow("YUYV is YUY2") << std::uint32_t(V4L2_PIX_FMT_YUYV) << "{32595559-0000-0010-8000-00AA00389B71}";
        QTest::newRow("MJPEG keeps its code")
            << std::uint32_t(V4L2_PIX_FMT_MJPEG) << "{47504A4D-0000-0010-8000-00AA00389B71}";
        QTest::newRow("YU12 is I420") << std::uint32_t(V4L2_PIX_FMT_YUV420) << "{30323449-0000-0010-8000-00AA00389B71}";
    }
    void pixelFormatsMapToSubtypes() {
        QFETCH(std::uint32_t, fourcc);
        QFETCH(QString, guid);
        QCOMPARE(SubtypeGuidOfPixelFormat(fourcc), guid);
        QCOMPARE(PixelFormatOfSubtypeGuid(guid), std::optional(fourcc));
        // GUID text may arrive in either case, so the lookup must not depend on it.
        QCOMPARE(PixelFormatOfSubtypeGuid(guid.toLower()), std::optional(fourcc));
    }

    void textsThatAreNoSubtypeMapToNoFormat() {
        QVERIFY(!PixelFormatOfSubtypeGuid(QString()));
        // Differs from the RGB24 GUID in one digit of the first group, so a near match must not be
        // accepted.
        QVERIFY(!PixelFormatOfSubtypeGuid(QStringLiteral("{E436EB7F-524F-11CE-9F53-0020AF0BA770}")));
        // The tail is that of a four-character-code GUID, but the first group is not hexadecimal
        // and yields no code.
        QVERIFY(!PixelFormatOfSubtypeGuid(QStringLiteral("{XYZ95559-0000-0010-8000-00AA00389B71}")));
    }

    // Frame times count units of 100 nanoseconds, 10000000 to the second. 333333 is not exactly a
    // thirtieth of a second but has to become 1/30, whereas 333667 is close to no whole rate and
    // stays a fraction over 10000000. Two seconds is reduced from 20000000/10000000 to 2/1.
    void frameTimesAndIntervalsConvert_data() {
        QTest::addColumn<std::int64_t>("frameTime");
        QTest::addColumn<std::uint32_t>("numerator");
        QTest::addColumn<std::uint32_t>("denominator");
        QTest::addColumn<std::int64_t>("back");
        QTest::newRow("30 a second") << std::int64_t(333333) << 1u << 30u << std::int64_t(333333);
        QTest::newRow("25 a second") << std::int64_t(400000) << 1u << 25u << std::int64_t(400000);
        QTest::newRow("NTSC rate") << std::int64_t(333667) << 333667u << 10000000u << std::int64_t(333667);
        QTest::newRow("two seconds") << std::int64_t(20000000) << 2u << 1u << std::int64_t(20000000);
        // Zero stands for no frame time and becomes 0/0; the way back must give 0 without dividing
        // by that denominator.
        QTest::newRow("none") << std::int64_t(0) << 0u << 0u << std::int64_t(0);
    }
    void frameTimesAndIntervalsConvert() {
        QFETCH(std::int64_t, frameTime);
        QFETCH(std::uint32_t, numerator);
        QFETCH(std::uint32_t, denominator);
        QFETCH(std::int64_t, back);
        QCOMPARE(IntervalOfFrameTime(frameTime), (FrameInterval{numerator, denominator}));
        QCOMPARE(FrameTimeOfInterval({numerator, denominator}), back);
    }

    // Each pair of format and size becomes one record, in the order given, with the shortest and
    // the longest frame time last.
    void formatRecordsCarryEverySizeWithItsFrameTimes() {
        const std::vector<PixelFormatEntry> formats{
            {V4L2_PIX_FMT_YUYV, QStringLiteral("YUYV"), {{640, 480, {{1, 30}, {1, 15}}}, {320, 240, {}}}},
            {V4L2_PIX_FMT_MJPEG, QStringLiteral("MJPEG"), {{1280, 720, {{1, 25}}}}},
        };
        const QString yuy2 = SubtypeGuidOfPixelFormat(V4L2_PIX_FMT_YUYV);
        const QString mjpg = SubtypeGuidOfPixelFormat(V4L2_PIX_FMT_MJPEG);
        // Intervals of 1/30 and 1/15 give 333333 and 666667, the second rounded up from 666666.67.
        // A size without intervals is kept with 0 and 0, and a single interval of 1/25 serves as
        // both limits.
        const std::vector<FormatRecord> expected{
            {yuy2, 640, 480, 333333, 666667}, {yuy2, 320, 240, 0, 0}, {mjpg, 1280, 720, 400000, 400000}};
        QVERIFY(FormatRecords(formats) == expected);
    }
};

// Creates no application object, which is enough here because the tests only call conversion
// functions and need no event loop.
QTEST_APPLESS_MAIN(TestCaptureMapping)
#include "test_capturemapping.moc"
