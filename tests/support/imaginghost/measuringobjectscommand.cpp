// imaginghost --objects --source LOCATOR --object KIND:X,Y,X,Y[,X,Y...] [--object ...] [--unit NAME]
//                       [--scale VALUE] [--um-per-pixel X,Y]
//
// Opens the measuring panel on the source, waits for its first frame, adds each object (KIND: line, rectangle,
// polygon, circle, ellipse, irregular, angle, freeline; the points in picture pixels) and prints its caption
// and measured values, one line each, as its label shows them ("L1 Length : 10.00 um"). --unit (um, mm, cm,
// inch, pixel), --scale and --um-per-pixel set the panel's unit, scale value and calibration first. An object
// the panel refuses prints "refused KIND". Exit status: 0 done, 1 refused or failed.

#include "measuringobjectscommand.h"

#include "imaging/dsvideo/tdsvideo.h"
#include "imaging/paintpanel/paintpanel.h"
#include "support/deadline.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

const int WaitMs = testsupport::deadlineMs(20000);

int fail(const QString& message) {
    std::fprintf(stderr, "imaginghost: %s\n", qPrintable(message));
    return 1;
}

using AddObject = TMTObject* (TDSVideo::*)(const TPoint*, int);

// The keys are the KIND words of --object, matched exactly. All the operations take a pointer to
// the points and their count, which lets one call through a member pointer serve every kind; a new
// kind with that signature needs only a row here.
const std::map<QString, AddObject>& AddOperations() {
    static const std::map<QString, AddObject> operations{
        {QStringLiteral("line"), &TDSVideo::MTObject_Add_Line},
        {QStringLiteral("rectangle"), &TDSVideo::MTObject_Add_Rectangle},
        {QStringLiteral("polygon"), &TDSVideo::MTObject_Add_Polygon},
        {QStringLiteral("circle"), &TDSVideo::MTObject_Add_Circle},
        {QStringLiteral("ellipse"), &TDSVideo::MTObject_Add_Ellipse},
        {QStringLiteral("irregular"), &TDSVideo::MTObject_Add_Irregular},
        {QStringLiteral("angle"), &TDSVideo::MTObject_Add_Angle},
        {QStringLiteral("freeline"), &TDSVideo::MTObject_Add_FreeLine},
    };
    return operations;
}

// Maps the words of --unit to the panel's unit codes, again by exact match.
const std::map<QString, TDSVideo::MTUnitType>& Units() {
    static const std::map<QString, TDSVideo::MTUnitType> units{
        {QStringLiteral("um"), TDSVideo::MT_um},       {QStringLiteral("mm"), TDSVideo::MT_mm},
        {QStringLiteral("cm"), TDSVideo::MT_cm},       {QStringLiteral("inch"), TDSVideo::MT_inch},
        {QStringLiteral("pixel"), TDSVideo::MT_pixel},
    };
    return units;
}

// "KIND:X,Y,X,Y..." as the kind and its points; false when it is not of that form.
bool ParseObject(const QString& text, QString& kind, std::vector<TPoint>& points) {
    // A colon in first place means an empty kind, so ":1,2" is refused along with text that has no
    // colon.
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return false;
    kind = text.left(colon);
    const QStringList numbers = text.mid(colon + 1).split(u',');
    // Splitting an empty text yields one empty part, so "line:" fails here just as "line:1,2,3"
    // does. What passes has at least one point.
    if (numbers.size() % 2 != 0)
        return false;
    points.clear();
    for (qsizetype i = 0; i < numbers.size(); i += 2) {
        bool okX = false, okY = false;
        // Negative coordinates are accepted; an empty part or "1.5" is not. By now kind and
        // perhaps some points have been written, so a caller must not use them after false.
        const int x = numbers[i].toInt(&okX), y = numbers[i + 1].toInt(&okY);
        if (!okX || !okY)
            return false;
        points.push_back({x, y});
    }
    return true;
}

} // namespace

int runMeasuringObjectsCommand(int argc, char* argv[]) {
    // Returns before a QApplication exists, which leaves the caller free to try another mode or
    // make its own application.
    if (argc < 2 || std::strcmp(argv[1], "--objects") != 0)
        return -1;
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("objects"), QStringLiteral("Add measurement objects and print their values.")},
        {QStringLiteral("source"), QStringLiteral("Source to open."), QStringLiteral("locator")},
        {QStringLiteral("object"), QStringLiteral("An object to add."), QStringLiteral("kind:points")},
        {QStringLiteral("unit"), QStringLiteral("Unit: um, mm, cm, inch or pixel."), QStringLiteral("name")},
        {QStringLiteral("scale"), QStringLiteral("Scale value."), QStringLiteral("value")},
        {QStringLiteral("um-per-pixel"), QStringLiteral("Calibration."), QStringLiteral("X,Y")},
    });
    // parse() reports an error where process() would end the program, so the message gets the
    // host's usual prefix and the status goes back through the caller.
    if (!parser.parse(application.arguments()))
        return fail(parser.errorText());
    if (!parser.isSet(QStringLiteral("source")))
        return fail(QStringLiteral("give --source LOCATOR"));

    struct Request {
        AddObject add;
        QString kind;
        std::vector<TPoint> points;
    };
    // All requests are checked before the source is opened, so one malformed object stops the run
    // before anything is printed.
    std::vector<Request> requests;
    for (const QString& text : parser.values(QStringLiteral("object"))) {
        Request request;
        // The order matters: the kind is looked up only once parsing has filled it. This check
        // also guarantees that at() below finds its entry.
        if (!ParseObject(text, request.kind, request.points) || !AddOperations().count(request.kind))
            return fail(QStringLiteral("--object takes KIND:X,Y,X,Y..., not %1").arg(text));
        request.add = AddOperations().at(request.kind);
        requests.push_back(std::move(request));
    }

    const QString locator = parser.value(QStringLiteral("source"));
    // A locator that is not a path, such as "pattern:", is named in the environment so that the
    // panel's device list can offer it. This has to happen before the list is refreshed.
    if (!locator.startsWith(u'/'))
        qputenv("HALVORIX_CAPTURE_SOURCES", locator.toUtf8());
    // Declared after the application and therefore destroyed before it, on the early returns too.
    TDSVideo panel;
    panel.RefreshVideoDeviceList();
    // The panel opens a device by its place in the list, so the locator is turned into an index;
    // -1 stays when nothing matches.
    int index = -1;
    for (int i = 0; i < panel.VideoDeviceList().size(); ++i)
        if (panel.VideoDeviceLocator(i) == locator)
            index = i;
    if (index < 0 || !panel.InitDS(index))
        return fail(QStringLiteral("%1 does not open").arg(locator));
    // Waits with the event loop running, so that events for the panel are still handled meanwhile.
    if (!QTest::qWaitFor([&] { return panel.DeviceOpened(); }, WaitMs))
        return fail(QStringLiteral("no frame from %1").arg(locator));

    if (parser.isSet(QStringLiteral("unit"))) {
        const auto unit = Units().find(parser.value(QStringLiteral("unit")));
        if (unit == Units().end())
            return fail(QStringLiteral("--unit takes um, mm, cm, inch or pixel"));
        panel.SetFunit(unit->second);
    }
    // Scale and calibration are set before the objects are added, so that the values printed below
    // follow them. With 2 um per pixel, scale 1 and unit mm, a width of 1000 pixels reads 2.0000
    // mm.
    bool ok = true;
    if (parser.isSet(QStringLiteral("scale"))) {
        const float scale = parser.value(QStringLiteral("scale")).toFloat(&ok);
        if (!ok)
            return fail(QStringLiteral("--scale takes a number"));
        panel.SetFScaleValue(scale);
    }
    if (parser.isSet(QStringLiteral("um-per-pixel"))) {
        const QStringList pair = parser.value(QStringLiteral("um-per-pixel")).split(u',');
        bool okY = false;
        // value() gives an empty string for a missing part, so "2" alone ends with okY false and
        // not with an index out of range. The size test then refuses a third part, and neither
        // figure is set unless both are good.
        const float x = pair.value(0).toFloat(&ok), y = pair.value(1).toFloat(&okY);
        if (pair.size() != 2 || !ok || !okY)
            return fail(QStringLiteral("--um-per-pixel takes X,Y"));
        panel.SetF_umPerPixel_X(x);
        panel.SetF_umPerPixel_Y(y);
    }

    for (const Request& request : requests) {
        // Null means the panel refused the points, as it does for a polygon of two. The run goes
        // on with the next object and the exit status stays 0. The object is only read here and
        // not deleted.
        const TMTObject* object = (panel.*request.add)(request.points.data(), int(request.points.size()));
        if (!object) {
            std::printf("refused %s\n", qPrintable(request.kind));
            continue;
        }
        // One object can give several lines: a rectangle prints width, height, area and perimeter,
        // each after the same caption.
        for (const QString& line : object->LabelPanel->Lines())
            std::printf("%s %s\n", qPrintable(object->ObjectCaption), qPrintable(line));
    }
    std::fflush(stdout);
    panel.FreeDS();
    return 0;
}
