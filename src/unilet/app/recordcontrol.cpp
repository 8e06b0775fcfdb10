/*
 * Runs the recordings: picks a drive, makes a file on it, starts and stops the control, and
 * watches the free space and the full-file notice meanwhile. The record button's Tag, 1 while a
 * recording runs, is the state that the click handler and both timer handlers go by. The timers
 * act by clicking that button, so their stops take the same path as the operator's. A drive row
 * must be selected before a recording can start, because MakeRecordFileName takes the root from
 * the selection and keeps it in FRecordRoot for the space check.
 */
#include "unilet/app/recordcontrol.h"

#include "unilet/app/mainform.h"
#include "unilet/app/recordpath.h"
#include "unilet/app/speedline.h"
#include "unilet/app/tagbutton.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

namespace unilet {

TRecordControl::TRecordControl(TMainForm& form) : QObject(&form), FForm(form) {
    connect(FForm.RecordVideoButton, &QPushButton::clicked, this, &TRecordControl::RecordVideoButtonClick);
    connect(FForm.CheckFreeSpaceTimer, &QTimer::timeout, this, &TRecordControl::CheckFreeSpaceTimerTimer);
    connect(FForm.CheckFileSizeTimer, &QTimer::timeout, this, &TRecordControl::CheckFileSizeTimerTimer);
    connect(FForm.RecordMGTrackBar, &QSlider::valueChanged, this, &TRecordControl::RecordMGTrackBarChange);
    // The slider signals only changes, so the label needs this first call to show the starting
    // value.
    RecordMGTrackBarChange();
}

void TRecordControl::FillDriveList() {
    QTreeWidget* list = FForm.DriverInfoListView;
    list->clear();
    QTreeWidgetItem* best = nullptr;
    qint64 most = 0;
    for (const TRecordDrive& drive : FForm.RecordDrives.List()) {
        QString error;
        // A drive on which the record folder cannot be made gets no row and so cannot be chosen.
        if (!MakeRealFolder(drive.Root, {FForm.RecordFolderName}, &error)) {
            qWarning("no recordings on %s: %s", qPrintable(drive.Caption), qPrintable(error));
            continue;
        }
        const qint64 freeBytes = FForm.RecordDrives.FreeBytes(drive.Root).value_or(0);
        auto* row = new QTreeWidgetItem(list, {drive.Caption});
        row->setData(0, Qt::UserRole, drive.Root);
        ShowFreeSpace(row, freeBytes);
        // Unknown free space counts as 0 and never passes this test, so such a drive is listed but
        // not preselected. If no drive has free bytes, nothing is selected here.
        if (freeBytes > most) {
            best = row;
            most = freeBytes;
        }
    }
    if (best) {
        list->setCurrentItem(best);
        best->setSelected(true);
    }
}

void TRecordControl::ShowFreeSpace(QTreeWidgetItem* row, qint64 freeBytes) {
    // The unit is 1024 cubed bytes: the stop limit of 524288000 bytes reads 0.488 GB.
    row->setText(1, FormatFixed(double(freeBytes) / 1024.0 / 1024.0 / 1024.0, 3) + QStringLiteral(" GB"));
}

QString TRecordControl::MakeRecordFileName() {
    const QList<QTreeWidgetItem*> selected = FForm.DriverInfoListView->selectedItems();
    if (selected.isEmpty()) {
        FForm.SetStatusText(0, QStringLiteral("没有选择录像驱动器"));
        return QString();
    }
    const QString root = selected.first()->data(0, Qt::UserRole).toString();
    const QDateTime now = FForm.Clock();
    QString error;
    std::optional<QString> path;
    // Without a day folder no file is tried and path stays empty. Both steps write to the same
    // error, so the warning below tells of the one that failed.
    if (const auto folder = MakeRealFolder(root, {FForm.RecordFolderName, RecordDayFolderName(now)}, &error))
        path = CreateRecordFile(*folder, RecordTimeName(now), &error);
    if (!path) {
        qWarning("no recording file: %s", qPrintable(error));
        FForm.SetStatusText(0, QStringLiteral("无法创建录像文件"));
        return QString();
    }
    // Set only once the file exists, so a failed attempt leaves the previous root in place.
    FRecordRoot = root;
    return *path;
}

void TRecordControl::RecordVideoButtonClick() {
    TTagButton* button = FForm.RecordVideoButton;
    TCamletXHost* control = FForm.CamletX1.get();
    if (button->Tag == 1) {
        // A control that is gone counts as closed. A failed end is only reported: the timer, the
        // text and the Tag are reset either way, so the button does not stay stuck in the
        // recording state.
        const bool closed = !control || !platform::automation::failed(control->RecordVideo_End());
        FForm.CheckFreeSpaceTimer->stop();
        button->setText(FForm.UiStrings.value(12));
        button->Tag = 0;
        if (!closed)
            FForm.SetStatusText(0, QStringLiteral("录像文件未能正常关闭: ") + FForm.RecordFileName);
        return;
    }
    if (FForm.LoginButton->Tag != 1 || !control)
        return;
    const QString path = MakeRecordFileName();
    if (path.isEmpty())
        return;
    FForm.RecordFileName = path;
    const int threshold = FForm.RecordMGTrackBar->value();
    FForm.Settings->WriteInteger(QStringLiteral("MoveRecord"), QStringLiteral("MGValue"), threshold);
    const TCamletXHost::HResult started =
        FForm.MoveRecordCheckBox->isChecked()
            ? control->RecordVideo_Start_MoveDetect(path, threshold, MotionFrames, MotionFrames)
            : control->RecordVideo_Start(path);
    // Any result but S_OK counts as not started. Tag is left as it was, so the next click tries
    // again with a new file.
    if (started != platform::automation::S_OK) {
        // The control opened nothing: the empty file made for it is no recording.
        if (QFileInfo(path).size() == 0)
            QFile::remove(path);
        FForm.SetStatusText(0, QStringLiteral("无法开始录像"));
        return;
    }
    // The space check starts only now, after the control has accepted the file, and Tag turns 1
    // with it.
    FForm.CheckFreeSpaceTimer->start();
    button->setText(FForm.UiStrings.value(13));
    button->Tag = 1;
}

QTreeWidgetItem* TRecordControl::RecordDriveRow() const {
    const QTreeWidget* list = FForm.DriverInfoListView;
    // The row is looked up by its root each time, as FillDriveList deletes the rows and a kept
    // pointer would dangle.
    for (int index = 0; index < list->topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = list->topLevelItem(index);
        if (row->data(0, Qt::UserRole).toString() == FRecordRoot)
            return row;
    }
    return nullptr;
}

void TRecordControl::CheckFreeSpaceTimerTimer() {
    // The drive being written to, even when the operator has selected another since.
    const std::optional<qint64> freeBytes = FForm.RecordDrives.FreeBytes(FRecordRoot);
    // A drive that no longer answers is treated like a full one. Exactly FreeSpaceLimit bytes free
    // still lets the recording go on.
    if (!freeBytes || *freeBytes < FreeSpaceLimit) {
        FForm.CheckFreeSpaceTimer->stop();
        // The button toggles, so without this test the click would start a recording instead of
        // ending one.
        if (FForm.RecordVideoButton->Tag == 1)
            FForm.RecordVideoButton->click();
        if (!freeBytes)
            FForm.SetStatusText(0, QStringLiteral("录像驱动器已不可用"));
    }
    if (QTreeWidgetItem* row = RecordDriveRow())
        ShowFreeSpace(row, freeBytes.value_or(0));
}

void TRecordControl::CamletX1RecordFileToMax() {
    // Leaving the restart to the timer lets this call return before the recording is ended.
    FForm.CheckFileSizeTimer->start();
}

void TRecordControl::CheckFileSizeTimerTimer() {
    // One tick is enough; left running, the timer would split the recording again at each
    // interval.
    FForm.CheckFileSizeTimer->stop();
    // The operator may have stopped the recording since the notice came. The two clicks would then
    // start a recording and end it at once.
    if (FForm.RecordVideoButton->Tag != 1)
        return;
    // The first click ends the full file and the second starts the next one, under a new name and
    // on the drive selected by now, which may differ from the last one.
    FForm.RecordVideoButton->click();
    FForm.RecordVideoButton->click();
}

void TRecordControl::RecordMGTrackBarChange() {
    FForm.MGValueLabel->setText(QString::number(FForm.RecordMGTrackBar->value()));
}

} // namespace unilet
