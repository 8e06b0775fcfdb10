// The multi-picture monitoring client. It cannot run without its branding
// file beside it; it is also a local automation server for multiple use,
// whose class has no members.
//
//   mosaiq [--connect PRODUCT_ID]
//
// --connect shows the host with that product ID in a picture once the main
// window shows, as selecting it and pressing the connect button does.

#include "mosaiq/app/aboutsoft.h"
#include "mosaiq/app/addpointform.h"
#include "mosaiq/app/mainform.h"
#include "mosaiq/app/mosaiqximpl.h"
#include "mosaiq/app/topform.h"
#include "mosaiq/app/waitform.h"
#include "mosaiq/texts/brandingfile.h"
#include "mosaiq/texts/texttable.h"
#include "desktop/startup/application.h"
#include "desktop/startup/serverprogram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <optional>

using namespace platform::automation;

namespace mosaiq {
namespace {

Q_LOGGING_CATEGORY(lcStartup, "halvorix.mosaiq.startup", QtWarningMsg)

// How long the splash stays before the main window shows.
constexpr int SplashMs = 2500;

// The product ID after --connect, or an empty text.
QString HostToConnect(const QStringList& arguments) {
    const qsizetype option = arguments.indexOf(QStringLiteral("--connect"));
    return option > 0 ? arguments.value(option + 1) : QString();
}

int RunMosaiq(TApplication& application, const ServerSwitches& switches, const QElapsedTimer& sinceStart) {
    LocalServer server(MosaiqXServerClass(), [] { return std::make_unique<TMosaiqXImpl>(); });
    if (!OfferServerClass(server, MosaiqXServerClass(), switches))
        return 1;

    TTextTable texts;
    QString reason;
    const std::optional<TBrandingFile> branding = TBrandingFile::Load(
        QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1StringView(TBrandingFile::FileName)), &reason);
    if (!branding) {
        // The build is not labelled: nothing may be shown but the message.
        qCritical("mosaiq: %s", qPrintable(reason));
        TApplication::ShowMessage(QStringLiteral("Can not find vTcM.obd !"));
        return 1;
    }
    texts.ApplyBranding(branding->Charset, branding->Texts);

    TAboutsoft splash(texts, branding->Picture);
    splash.show();
    splash.repaint();
    qCInfo(lcStartup, "splash shown %lld ms after start", static_cast<long long>(sinceStart.elapsed()));
    // Qt's display name would be appended to every window's caption, which shows its own text alone.
    TApplication::SetTitle(texts.Text(TTextTable::Title));

    TMainForm mainForm(texts);
    TAddPointForm addPointForm(texts, mainForm);
    TTopForm topForm;
    TWaitForm waitForm(texts);
    mainForm.SetAddPointForm(&addPointForm);
    mainForm.SetWaitForm(&waitForm);
    const qint64 formsMs = sinceStart.elapsed();

    // A precise timer: a coarse one may end the wait up to a twentieth early.
    QTimer::singleShot(SplashMs, Qt::PreciseTimer, &splash, [&] {
        splash.CloseSplash();
        mainForm.show();
        qCInfo(lcStartup, "main window shown %lld ms after start, %lld ms without the splash's wait",
               static_cast<long long>(sinceStart.elapsed()), static_cast<long long>(sinceStart.elapsed() - SplashMs));
        if (const QString productId = HostToConnect(QCoreApplication::arguments()); !productId.isEmpty())
            mainForm.ConnectHostWithId(productId);
    });
    qCInfo(lcStartup, "forms made %lld ms after start", static_cast<long long>(formsMs));
    return application.exec();
}

} // namespace
} // namespace mosaiq

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    return RunServerProgram(argc, argv, mosaiq::MosaiqXServerClass(),
                            [&sinceStart](TApplication& application, const ServerSwitches& switches) {
                                return mosaiq::RunMosaiq(application, switches, sinceStart);
                            });
}
