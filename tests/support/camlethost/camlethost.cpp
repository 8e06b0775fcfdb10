// camlethost: a command-line container for the video-client control, for
// integration tests and for checking the control by hand against a server.
//
//   camlethost --server ADDR:PORT [--password TEXT] [--seconds N]
//              [--record FILE] [--motion THRESHOLD,START,ADD] [--max-size MB]
//              [--voice ADDR:PORT]
//
// It registers the control's library found beside it (as an installer
// would), creates the control by its ProgID and drives it only through
// dispatch by DISPID and its event sink, as a host program does. It calls Init, connects (with the password when one is
// given), runs for N seconds (5 by default), then disconnects and calls
// Uninit. With --record, a recording into FILE starts once the first picture
// has arrived (motion-triggered with --motion: the threshold, the frames
// written at the start and the frames each motion grants) and ends before the
// disconnect; --max-size sets the size in MiB at which the control raises
// OnRecordFileToMax. With --voice it also opens the voice link both ways
// (ConnectAudioEx: receiving from PORT, sending to PORT + 1) before the video
// connect, prints "voice connected ADDR:PORT" and ends the link
// (DisconnectAudioEx) at the end; --server may then be left out. Each event
// of the control prints "event NAME" as it is delivered, a recording
// "record started FILE" or "record refused FILE"; the
// last line is "frames F bytes B width W height H". Exit status 0 after a
// run, 1 when the connect fails, 2 for a wrong command line, 3 when a
// recording was asked for but none was made, 4 when the control cannot be
// created, 5 when the recording could not be completed (its file keeps the
// frames written).

#include "camlet/automation/camletxdispids.h"
#include "platform/automation/inprocess/controlobject.h"
#include "platform/automation/inprocess/objectcreation.h"
#include "support/commandline/endpoint.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>

using namespace platform::automation;
using D = ICamletXDispIds;
using E = ICamletXEventsDispIds;

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

void PrintEvent(const char* name) {
    out() << "event " << name << Qt::endl;
}

// The control's event sink: every event printed on delivery.
class EventPrinter : public DispatchObject {
public:
    // Whether the last connect the control started has ended, and whether it stands.
    bool connectEnded = false;
    bool connectStood = false;

    std::optional<DispId> idOfName(const QString&) const override { return std::nullopt; }

    HResult invoke(DispId id, InvokeKind, Arguments&, Variant&, ErrorInfo&) override {
        static const std::pair<DispId, const char*> names[] = {
            {E::OnActivate, "OnActivate"},
            {E::OnClick, "OnClick"},
            {E::OnCreate, "OnCreate"},
            {E::OnDblClick, "OnDblClick"},
            {E::OnDestroy, "OnDestroy"},
            {E::OnDeactivate, "OnDeactivate"},
            {E::OnKeyPress, "OnKeyPress"},
            {E::OnPaint, "OnPaint"},
            {E::OnConnectError, "OnConnectError"},
            {E::OnConnecting, "OnConnecting"},
            {E::OnDisconnect, "OnDisconnect"},
            {E::OnConnect, "OnConnect"},
            {E::OnLookUp, "OnLookUp"},
            {E::OnRecordFileToMax, "OnRecordFileToMax"},
            {E::OnAutoReConnectOK, "OnAutoReConnectOK"},
        };
        for (const auto& [eventId, name] : names) {
            if (eventId == id) {
                PrintEvent(name);
                if (id == E::OnConnect || id == E::OnDisconnect) {
                    connectStood = connectStood || id == E::OnConnect;
                    connectEnded = true;
                }
                return S_OK;
            }
        }
        out() << "event " << id << Qt::endl;
        return S_OK;
    }
};

// The control as the host sees it: members by DISPID only.
class HostedControl {
public:
    explicit HostedControl(std::shared_ptr<ControlObject> control) : control_(std::move(control)) {}

    // S_OK, S_FALSE or a failure; *failure receives the failure's message.
    HResult Call(DispId id, Arguments arguments = {}, QString* failure = nullptr) {
        return Invoke(id, InvokeKind::Method, std::move(arguments), failure);
    }
    HResult Put(DispId id, const Variant& value, QString* failure = nullptr) {
        return Invoke(id, InvokeKind::PropertyPut, {value}, failure);
    }
    int32_t GetInt(DispId id) {
        Arguments none;
        Variant value;
        ErrorInfo error;
        if (control_->invoke(id, InvokeKind::PropertyGet, none, value, error) != S_OK) {
            return 0;
        }
        return value.toInt32().value_or(0);
    }

private:
    HResult Invoke(DispId id, InvokeKind kind, Arguments arguments, QString* failure) {
        Variant result;
        ErrorInfo error;
        const HResult hr = control_->invoke(id, kind, arguments, result, error);
        if (failure) {
            *failure = error.description.isEmpty()
                           ? QStringLiteral("failed with 0x%1").arg(uint32_t(hr), 8, 16, QChar(u'0'))
                           : error.description;
        }
        return hr;
    }

    std::shared_ptr<ControlObject> control_;
};

// Registers the library built beside this program, then creates the control by
// its ProgID; none, with a message, when that fails.
std::shared_ptr<ControlObject> CreateControl(QString& message) {
    const QFileInfo library(QCoreApplication::applicationDirPath() + QStringLiteral("/libcamlet.so"));
    if (library.isFile()) {
        const HResult registered = registerLibrary(library.canonicalFilePath(), &message);
        if (failed(registered)) {
            return nullptr;
        }
    }
    std::shared_ptr<ControlObject> control;
    createControl(QString::fromLatin1(CamletXProgId), control, &message);
    return control;
}

struct Options {
    // The video server; none when only the voice link is tried.
    std::optional<QString> address;
    int port = 0;
    std::optional<testsupport::Endpoint> voice;
    std::optional<QString> password;
    int seconds = 5;
    std::optional<QString> recordFile;
    // Threshold, start frames, added frames.
    std::optional<std::array<int32_t, 3>> motion;
    std::optional<int32_t> maxSizeMiB;
};

// RecordFileMaxSize is a 32-bit count of bytes.
constexpr int32_t LargestMaxSizeMiB = 2047;

std::optional<std::array<int32_t, 3>> ParseMotion(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    std::array<int32_t, 3> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        bool isNumber = false;
        values[i] = parts[qsizetype(i)].trimmed().toInt(&isNumber);
        if (!isNumber || values[i] < 0) {
            return std::nullopt;
        }
    }
    return values;
}

// Sets up the recording options; false, with a message, when they are wrong.
bool ParseRecordOptions(const QCommandLineParser& parser, Options& options, QString& message) {
    if (parser.isSet(QStringLiteral("record"))) {
        options.recordFile = parser.value(QStringLiteral("record"));
    }
    if (parser.isSet(QStringLiteral("motion"))) {
        if (!options.recordFile) {
            message = QStringLiteral("--motion records into the --record file: give both");
            return false;
        }
        options.motion = ParseMotion(parser.value(QStringLiteral("motion")));
        if (!options.motion) {
            message = QStringLiteral("--motion takes THRESHOLD,START,ADD, three whole numbers");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("max-size"))) {
        bool isNumber = false;
        options.maxSizeMiB = parser.value(QStringLiteral("max-size")).toInt(&isNumber);
        if (!isNumber || *options.maxSizeMiB < 1 || *options.maxSizeMiB > LargestMaxSizeMiB) {
            message = QStringLiteral("--max-size takes a whole number of MiB from 1 to %1").arg(LargestMaxSizeMiB);
            return false;
        }
    }
    return true;
}

// Starts the recording that the options ask for once the first picture has
// arrived; ended before the host disconnects.
class FirstPictureRecorder {
public:
    FirstPictureRecorder(HostedControl& control, const Options& options) : control_(control), options_(options) {
        if (!options_.recordFile) {
            return;
        }
        // The control raises no event for a picture: its size shows that one has arrived.
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { StartOnFirstPicture(); });
        poll_.start();
    }
    // S_OK when no recording was asked for, or one was made; S_FALSE when
    // none was made; a failure, with its message, when the recording could
    // not be completed.
    HResult End(QString& failure) {
        poll_.stop();
        if (!options_.recordFile) {
            return S_OK;
        }
        return control_.Call(D::RecordVideo_End, {}, &failure);
    }

private:
    void StartOnFirstPicture() {
        if (control_.GetInt(D::RemoteVideoWidth) <= 0) {
            return;
        }
        poll_.stop();
        const QString& file = *options_.recordFile;
        const HResult hr =
            options_.motion
                ? control_.Call(D::RecordVideo_Start_MoveDetect,
                                {Variant::fromString(file), Variant::fromInt32((*options_.motion)[0]),
                                 Variant::fromInt32((*options_.motion)[1]), Variant::fromInt32((*options_.motion)[2])})
                : control_.Call(D::RecordVideo_Start, {Variant::fromString(file)});
        const bool started = hr == S_OK;
        out() << (started ? "record started " : "record refused ") << file << Qt::endl;
    }

    HostedControl& control_;
    const Options& options_;
    QTimer poll_;
};

// The options, or a message for the operator.
std::optional<Options> ParseOptions(const QCommandLineParser& parser, QString& message) {
    Options options;
    if (parser.isSet(QStringLiteral("voice"))) {
        options.voice = testsupport::parseEndpoint(parser.value(QStringLiteral("voice")));
        if (!options.voice) {
            message = QStringLiteral("--voice takes an IPv4 address and port, a.b.c.d:PORT");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("server")) || !options.voice) {
        const QString server = parser.value(QStringLiteral("server"));
        const qsizetype colon = server.lastIndexOf(u':');
        bool portIsNumber = false;
        options.port = colon > 0 ? server.mid(colon + 1).toInt(&portIsNumber) : 0;
        if (!portIsNumber) {
            message = QStringLiteral("--server ADDR:PORT is required");
            return std::nullopt;
        }
        options.address = server.left(colon);
    }
    if (parser.isSet(QStringLiteral("password"))) {
        options.password = parser.value(QStringLiteral("password"));
    }
    if (parser.isSet(QStringLiteral("seconds"))) {
        bool isNumber = false;
        options.seconds = parser.value(QStringLiteral("seconds")).toInt(&isNumber);
        if (!isNumber || options.seconds < 0) {
            message = QStringLiteral("--seconds takes a whole number of seconds");
            return std::nullopt;
        }
    }
    if (!ParseRecordOptions(parser, options, message)) {
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Hosts the video-client control for a while."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("server"), QStringLiteral("The video server."), QStringLiteral("ADDR:PORT")},
        {QStringLiteral("password"), QStringLiteral("The video password."), QStringLiteral("TEXT")},
        {QStringLiteral("seconds"), QStringLiteral("How long to run (5)."), QStringLiteral("N")},
        {QStringLiteral("record"), QStringLiteral("Record to this file."), QStringLiteral("FILE")},
        {QStringLiteral("motion"), QStringLiteral("Record on motion."), QStringLiteral("THRESHOLD,START,ADD")},
        {QStringLiteral("max-size"), QStringLiteral("Largest recording file."), QStringLiteral("MB")},
        {QStringLiteral("voice"), QStringLiteral("The voice server."), QStringLiteral("ADDR:PORT")},
    });
    parser.process(application);
    QString message;
    const std::optional<Options> options = ParseOptions(parser, message);
    if (!options) {
        std::fprintf(stderr, "camlethost: %s\n", qPrintable(message));
        return 2;
    }

    int status = 0;
    int32_t frames = 0;
    int32_t bytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    {
        std::shared_ptr<ControlObject> object = CreateControl(message);
        if (!object) {
            std::fprintf(stderr, "camlethost: %s\n", qPrintable(message));
            return 4;
        }
        const auto events = std::make_shared<EventPrinter>();
        object->eventSinks().connect(events);
        HostedControl control(object);
        control.Call(D::Init);
        if (options->maxSizeMiB) {
            control.Put(D::RecordFileMaxSize, Variant::fromInt32(*options->maxSizeMiB));
        }
        QString error;
        HResult connected = S_OK;
        if (options->voice) {
            connected = control.Call(
                D::ConnectAudioEx,
                {Variant::fromString(options->voice->address.toString()), Variant::fromInt32(options->voice->port)},
                &error);
            if (!failed(connected)) {
                out() << "voice connected " << options->voice->toString() << Qt::endl;
            }
        }
        if (!failed(connected) && options->address) {
            connected =
                options->password
                    ? control.Call(D::Connect_PW,
                                   {Variant::fromString(*options->address), Variant::fromInt32(options->port),
                                    Variant::fromString(*options->password)},
                                   &error)
                    : control.Call(D::Connect,
                                   {Variant::fromString(*options->address), Variant::fromInt32(options->port)}, &error);
            // The connect ends from the event loop, within the control's time-out.
            const int deadlineMs = control.GetInt(D::VideoTimeOut) + 5000;
            QElapsedTimer waited;
            waited.start();
            while (!failed(connected) && !events->connectEnded && waited.elapsed() < deadlineMs) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            }
            if (!failed(connected) && !events->connectStood) {
                connected = DISP_E_EXCEPTION;
                error = QStringLiteral("the video connection could not be opened");
            }
        }
        if (failed(connected)) {
            std::fprintf(stderr, "camlethost: %s\n", qPrintable(error));
            status = 1;
        } else {
            FirstPictureRecorder recorder(control, *options);
            QTimer::singleShot(options->seconds * 1000, &application, &QApplication::quit);
            application.exec();
            QString failure;
            const HResult ended = recorder.End(failure);
            if (ended == S_FALSE) {
                std::fprintf(stderr, "camlethost: no recording was made\n");
                status = 3;
            } else if (failed(ended)) {
                std::fprintf(stderr, "camlethost: %s\n", qPrintable(failure));
                status = 5;
            }
            width = control.GetInt(D::RemoteVideoWidth);
            height = control.GetInt(D::RemoteVideoHeight);
            if (options->address) {
                control.Call(D::Disconnect);
            }
        }
        if (options->voice) {
            control.Call(D::DisconnectAudioEx);
        }
        // Deliver what the receiver handed over before it ended.
        QCoreApplication::processEvents();
        control.Call(D::Uninit);
        frames = control.GetInt(D::ReceiveFrameCount);
        bytes = control.GetInt(D::ReceiveByteCount);
    }
    out() << "frames " << frames << " bytes " << bytes << " width " << width << " height " << height << Qt::endl;
    return status;
}
