// camlethost: a command-line container for the video-client control, for
// integration tests and for checking the control by hand against a server.
//
//   camlethost --server ADDR:PORT [--password TEXT] [--seconds N]
//              [--record FILE] [--motion THRESHOLD,START,ADD] [--max-size MB]
//
// It creates the control, calls Init, connects (with the password when one is
// given), runs for N seconds (5 by default), then disconnects and calls
// Uninit. Each event of the control prints "event NAME" as it is delivered;
// the last line is "frames F bytes B width W height H". Exit status 0 after a
// run, 1 when the connect fails, 2 for a wrong command line.

#include "camlet/control/camletx.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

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
};

// The options, or a message for the operator.
std::optional<Options> ParseOptions(const QCommandLineParser& parser, QString& message) {
    for (const char* option : {"record", "motion", "max-size"}) {
        if (parser.isSet(QLatin1StringView(option))) {
            message = QStringLiteral("--%1 is not available: the control cannot record yet").arg(option);
            return std::nullopt;
        }
    }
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
        const std::optional<QString> error =
            options->password ? control.Connect_PW(options->address, options->port, *options->password)
                              : control.Connect(options->address, options->port);
        if (error) {
            std::fprintf(stderr, "camlethost: %s\n", qPrintable(*error));
            status = 1;
        } else {
            QTimer::singleShot(options->seconds * 1000, &application, &QApplication::quit);
            application.exec();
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
