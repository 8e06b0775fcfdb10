#pragma once

#include "recordingcontrol.h"

#include "support/udpports.h"
#include "unilet/app/mainform.h"
#include "platform/registry/registrykey.h"
#include "desktop/settings/hostlist.h"

#include <QDir>
#include <QGuiApplication>
#include <QTreeWidget>

#include <memory>

// A window around a stand-in control, with its info channel on a free port, and
// the host list rows the tests store for it.
namespace windowfixture {

inline unilet::TMainForm::TControlFactory factoryOf(const std::shared_ptr<RecordingControl>& control) {
    return [control](QString*) { return std::make_unique<unilet::TCamletXHost>(control); };
}

inline std::unique_ptr<unilet::TMainForm> makeForm(const std::shared_ptr<RecordingControl>& control) {
    return std::make_unique<unilet::TMainForm>(factoryOf(control), testsupport::findFreeUdpPortRun(1));
}

// A window around a stand-in control, made but not shown; the fixtures of the tests build on it.
struct StandInWindow {
    std::shared_ptr<RecordingControl> control = std::make_shared<RecordingControl>();
    std::unique_ptr<unilet::TMainForm> form = makeForm(control);
};

// Before a window test's first case: the windows its cases close must not end the application.
inline void keepRunningWithoutWindows() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

// Before each case: no host list or setting that the case before stored.
inline void forgetUserSettings() {
    using platform::registry::RegistryKey;
    QDir(RegistryKey::hiveFolder(platform::registry::Hive::User)).removeRecursively();
}

// A row reached directly on the local network at address, with a password
// check and its own ports.
inline THostEntry lanRow(const QString& address, int type, int videoPort, int controlPort) {
    THostEntry row = THostEntry::Defaults();
    row.Name = QStringLiteral("LAN %1").arg(type);
    row.ID = QStringLiteral("100%1").arg(type);
    row.C1 = QStringLiteral("门口");
    row.C2 = QStringLiteral("yard");
    row.CP = QStringLiteral("Yes");
    row.LAN = QStringLiteral("Yes");
    row.LANIP = address;
    row.TYPE = QString::number(type);
    row.PW = QStringLiteral("pw");
    row.VideoPort = QString::number(videoPort);
    row.ControlPort = QString::number(controlPort);
    return row;
}

// A row found through the resolution server at resolver.
inline THostEntry resolvedRow(const QString& resolver, const QString& id, const QString& password) {
    THostEntry row = THostEntry::Defaults();
    row.Name = QStringLiteral("Remote %1").arg(id);
    row.ID = id;
    row.IDV = QStringLiteral("check");
    row.IP = resolver;
    row.CP = QStringLiteral("Yes");
    row.PW = password;
    return row;
}

// Stores rows as the host list and shows the window, which loads them.
inline void showWithRows(unilet::TMainForm& form, const QList<THostEntry>& rows) {
    if (!WriteHostList(rows))
        qFatal("cannot store the test's host list");
    form.show();
}

inline void selectRow(unilet::TMainForm& form, int row) {
    QTreeWidgetItem* item = form.HostListView->topLevelItem(row);
    form.HostListView->clearSelection();
    form.HostListView->setCurrentItem(item);
    item->setSelected(true);
}

// Presses the connect button on a row.
inline void clickRow(unilet::TMainForm& form, int row) {
    selectRow(form, row);
    form.LoginButtonClick();
}

} // namespace windowfixture
