// camlethost: a command-line container for the video-client control, for
// integration tests and for checking the control by hand against a server.
//
//   camlethost --server ADDR:PORT [--password TEXT] [--seconds N]
//              [--record FILE] [--motion THRESHOLD,START,ADD] [--max-size MB]
//
// It creates the control, calls Init, connects (with the password when one is
// given), runs for N seconds (5 by default), then disconnects and calls
// Uninit. With --record, a recording into FILE starts once the first picture
// has arrived (motion-triggered with --motion: the threshold, the frames
// written at the start and the frames each motion grants) and ends before the
// disconnect; --max-size sets the size in MiB at which the control raises
// OnRecordFileToMax. Each event of the control prints "event NAME" as it is
// delivered, a recording "record started FILE" or "record refused FILE"; the
// last line is "frames F bytes B width W height H". Exit status 0 after a
// run, 1 when the connect fails, 2 for a wrong command line, 3 when a
// recording was asked for but none was made.

#include "camlet/control/camletx.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <array>
#include <cstdio>
#include <optional>

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

void PrintEvent(const char* name) {
    out() << "event " << name << Qt::endl;
}

// Every event of the control, printed on delivery.
void ReportEvents(TCamletX& control) {
    const auto report = [&control](auto signal, const char* name) {
        QObject::connect(&control, signal, &control, [name] { PrintEvent(name); });
    };
    report(&TCamletX::OnActivate, "OnActivate");
    report(&TCamletX::OnClick, "OnClick");
    report(&TCamletX::OnDblClick, "OnDblClick");
    report(&TCamletX::OnDeactivate, "OnDeactivate");
    report(&TCamletX::OnDestroy, "OnDestroy");
    report(&TCamletX::OnPaint, "OnPaint");
    report(&TCamletX::OnLookUp, "OnLookUp");
    report(&TCamletX::OnConnecting, "OnConnecting");
    report(&TCamletX::OnConnect, "OnConnect");
    report(&TCamletX::OnDisconnect, "OnDisconnect");
    report(&TCamletX::OnConnectError, "OnConnectError");
    report(&TCamletX::OnRecordFileToMax, "OnRecordFileToMax");
    report(&TCamletX::OnAutoReConnectOK, "OnAutoReConnectOK");
    QObject::connect(&control, &TCamletX::OnKeyPress, &control, [](short&) { PrintEvent("OnKeyPress"); });
}

struct Options {
    QString address;
    int port = 0;
    std::optional<QString> password;
    int seconds = 5;
    std::optional<QString> recordFile;
    // Threshold, start frames, added frames.
    std::optional<std::array<int32_t, 3>> motion;
    std::optional<int32_t> maxSizeMiB;
};

constexpr int32_t MiB = 1048576;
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
    FirstPictureRecorder(TCamletX& control, const Options& options) : control_(control), options_(options) {
        if (!options_.recordFile) {
            return;
        }
        // The control raises no event for a picture: its size shows that one has arrived.
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { StartOnFirstPicture(); });
        poll_.start();
    }
    // True when no recording was asked for, or one was made.
    bool End() {
        poll_.stop();
        if (!options_.recordFile) {
            return true;
        }
        return control_.RecordVideo_End();
    }

private:
    void StartOnFirstPicture() {
        if (control_.RemoteVideoWidth <= 0) {
            return;
        }
        poll_.stop();
        const QString& file = *options_.recordFile;
        const bool started = options_.motion
                                 ? control_.RecordVideo_Start_MoveDetect(file, (*options_.motion)[0],
                                                                         (*options_.motion)[1], (*options_.motion)[2])
                                 : control_.RecordVideo_Start(file);
        out() << (started ? "record started " : "record refused ") << file << Qt::endl;
    }

    TCamletX& control_;
    const Options& options_;
    QTimer poll_;
};

// The options, or a message for the operator.
std::optional<Options> ParseOptions(const QCommandLineParser& parser, QString& message) {
    Options options;
    const QString server = parser.value(QStringLiteral("server"));
    const qsizetype colon = server.lastIndexOf(u':');
    bool portIsNumber = false;
    options.port = colon > 0 ? server.mid(colon + 1).toInt(&portIsNumber) : 0;
    if (!portIsNumber) {
        message = QStringLiteral("--server ADDR:PORT is required");
        return std::nullopt;
    }
    options.address = server.left(colon);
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
        TCamletX control;
        ReportEvents(control);
        control.Init();
        if (options->maxSizeMiB) {
            control.RecordFileMaxSize = *options->maxSizeMiB * MiB;
        }
        const std::optional<QString> error =
            options->password ? control.Connect_PW(options->address, options->port, *options->password)
                              : control.Connect(options->address, options->port);
        if (error) {
            std::fprintf(stderr, "camlethost: %s\n", qPrintable(*error));
            status = 1;
        } else {
            FirstPictureRecorder recorder(control, *options);
            QTimer::singleShot(options->seconds * 1000, &application, &QApplication::quit);
            application.exec();
            if (!recorder.End()) {
                std::fprintf(stderr, "camlethost: no recording was made\n");
                status = 3;
            }
            width = control.RemoteVideoWidth;
            height = control.RemoteVideoHeight;
            control.Disconnect();
        }
        // Deliver what the receiver handed over before it ended.
        QCoreApplication::processEvents();
        control.Uninit();
        frames = control.ReceiveFrameCount;
        bytes = control.ReceiveByteCount;
    }
    out() << "frames " << frames << " bytes " << bytes << " width " << width << " height " << height << Qt::endl;
    return status;
}
