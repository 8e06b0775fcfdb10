// uniletwindow: the single-window client's window with all its panels shown,
// as a client that embeds it shows them, for trying the connect road by hand:
// the host list, the connect button, the camera and splitter controls, the
// playback panel and the status bar. It registers the video control's library found beside it, as
// camlethost does, and hosts it by ProgID.
//
//   uniletwindow [--connect ROW]
//
// --connect presses the connect button on that row of the host list (from 0).
#include "platform/automation/inprocess/objectcreation.h"
#include "unilet/app/mainform.h"
#include "desktop/startup/application.h"
#include "uniletwindowform.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTreeWidget>

#include <cstdio>

using namespace unilet;

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The unilet window with its panels shown"));
    parser.addHelpOption();
    const QCommandLineOption connectRow(QStringLiteral("connect"), QStringLiteral("Connect this row of the host list."),
                                        QStringLiteral("row"));
    parser.addOption(connectRow);
    parser.process(application);

    const QFileInfo library(QCoreApplication::applicationDirPath() + QStringLiteral("/libcamlet.so"));
    QString error;
    if (library.isFile() &&
        platform::automation::failed(platform::automation::registerLibrary(library.canonicalFilePath(), &error))) {
        std::fprintf(stderr, "uniletwindow: the video control cannot be registered: %s\n", qPrintable(error));
        return 1;
    }

    TMainForm form;
    uniletwindow::showAsClientWindow(form);
    if (parser.isSet(connectRow)) {
        bool isNumber = false;
        const int row = parser.value(connectRow).toInt(&isNumber);
        QTreeWidgetItem* item = isNumber ? form.HostListView->topLevelItem(row) : nullptr;
        if (!item) {
            std::fprintf(stderr, "uniletwindow: the host list has no row %s\n", qPrintable(parser.value(connectRow)));
            return 2;
        }
        form.HostListView->setCurrentItem(item);
        form.LoginButtonClick();
    }
    return application.exec();
}
