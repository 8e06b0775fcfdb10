/*
 * Builds a tree of the recordings found on the drives and plays the file behind the node that
 * becomes current. The scan stores a path in each node's user data, and the selection handler
 * reads it back from there. VideoTreeReady is the guard between the two: it is false during a
 * rebuild or the start of a playback, and both then turn new requests away. The buttons' checked
 * states, together with FPlayButtonHeld, decide whether a click plays or pauses.
 */
#include "unilet/app/recordingslibrary.h"

#include "desktop/ui/nymediaplayer.h"
#include "unilet/app/mainform.h"
#include "unilet/app/speedline.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

namespace unilet {

TRecordingsLibrary::TRecordingsLibrary(TMainForm& form) : QObject(&form), FForm(form) {
    connect(FForm.UpdateVideoListButton, &QPushButton::clicked, this, &TRecordingsLibrary::RefreshVideoTree);
    connect(FForm.VideoTreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { VideoTreeViewChange(node); });
    connect(FForm.FilePlayButton, &QToolButton::clicked, this, &TRecordingsLibrary::FilePlayButtonClick);
    connect(FForm.FilePauseButton, &QToolButton::clicked, this, &TRecordingsLibrary::FilePauseButtonClick);
    connect(FForm.FileStopButton, &QToolButton::clicked, this, &TRecordingsLibrary::FileStopButtonClick);
}

int TRecordingsLibrary::LevelOf(const QTreeWidgetItem* node) {
    int level = 0;
    // Counts the parents, so node must not be null; both callers test that first.
    for (const QTreeWidgetItem* above = node->parent(); above; above = above->parent())
        ++level;
    return level;
}

void TRecordingsLibrary::RefreshVideoTree() {
    if (!FForm.VideoTreeReady)
        return;
    // The guard goes down before clear(), since emptying and refilling the tree can change the
    // current item, which must not start a playback.
    FForm.VideoTreeReady = false;
    FForm.VideoTreeView->clear();
    for (const TRecordDrive& drive : FForm.RecordDrives.List()) {
        // Only looks for the folder and creates none, so a drive without one gets no node.
        const QFileInfo folder(drive.Root + u'/' + FForm.RecordFolderName);
        if (!folder.isDir() || folder.isSymLink())
            continue;
        auto* driveNode = new QTreeWidgetItem(FForm.VideoTreeView, {drive.Caption});
        driveNode->setData(0, Qt::UserRole, drive.Root);
        ScanVideoFolder(folder.filePath(), driveNode, 1);
    }
    FForm.VideoTreeReady = true;
}

void TRecordingsLibrary::ScanVideoFolder(const QString& folder, QTreeWidgetItem* parent, int depth) {
    const QDir directory(folder);
    const QStyle* style = FForm.style();
    // One level past the limit the folders are skipped, which ends the recursion, but the
    // recordings there are still listed.
    if (depth <= MaxVideoTreeDepth) {
        for (const QFileInfo& entry :
             directory.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted)) {
            auto* node = new QTreeWidgetItem(parent, {entry.fileName()});
            node->setData(0, Qt::UserRole, entry.filePath());
            QIcon icon(style->standardIcon(QStyle::SP_DirClosedIcon));
            icon.addPixmap(style->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Selected);
            node->setIcon(0, icon);
            ScanVideoFolder(entry.filePath(), node, depth + 1);
        }
    }
    for (const QFileInfo& entry :
         directory.entryInfoList({QStringLiteral("*.avi")}, QDir::Files | QDir::NoSymLinks, QDir::Unsorted)) {
        // Only the shown text is changed: 13_05_09.avi with 13107200 bytes reads 13:05:09-12.5MB,
        // while the node's path keeps the real file name.
        QString name = entry.completeBaseName();
        name.replace(u'_', u':');
        const double mebibytes = double(entry.size()) / 1024.0 / 1024.0;
        auto* node = new QTreeWidgetItem(parent, {name + u'-' + FormatFixed(mebibytes, 1) + QStringLiteral("MB")});
        node->setData(0, Qt::UserRole, entry.filePath());
        QIcon icon(style->standardIcon(QStyle::SP_FileIcon));
        icon.addPixmap(style->standardPixmap(QStyle::SP_MediaPlay), QIcon::Selected);
        node->setIcon(0, icon);
    }
}

QString TRecordingsLibrary::VideoFileOfNode(const QTreeWidgetItem* node) {
    // Level 2 means drive, then day folder, then recording. A time such as 13:05:09 has eight
    // characters, so a shorter text cannot begin with one.
    if (!node || LevelOf(node) != 2 || node->text(0).size() < 8)
        return QString();
    return node->data(0, Qt::UserRole).toString();
}

void TRecordingsLibrary::VideoTreeViewChange(QTreeWidgetItem* node) {
    // Null arrives when the current item is cleared, as on stop. Drives and the folders right
    // below them play nothing.
    if (!node || LevelOf(node) <= 1)
        return;
    const QString path = VideoFileOfNode(node);
    if (path.isEmpty() || !FForm.VideoTreeReady)
        return;
    // Holds off a second selection and a rebuild of the tree until this playback has started.
    FForm.VideoTreeReady = false;
    TNyMediaPlayer* player = FForm.NyMediaPlayer1;
    player->SetF_FileName(path);
    player->Open();
    FForm.RaisePlaybackPanel();
    player->Play();
    // Setting the state from code emits no clicked signal, so the button handlers do not run here.
    FForm.FilePlayButton->setChecked(true);
    FPlayButtonHeld = true;
    FForm.FilePauseButton->setChecked(false);
    FForm.VideoTreeReady = true;
}

void TRecordingsLibrary::FilePlayButtonClick() {
    QToolButton* play = FForm.FilePlayButton;
    // The click has already toggled the button when this runs. While it is held, a second click is
    // undone, so it calls Play again instead of pausing.
    if (FPlayButtonHeld && !play->isChecked())
        play->setChecked(true);
    // While pause is down the player stays as it is; releasing pause resumes it.
    if (FForm.FilePauseButton->isChecked())
        return;
    if (play->isChecked()) {
        FPlayButtonHeld = true;
        FForm.NyMediaPlayer1->Play();
    } else {
        // Reached only when the button is not held, for instance after play was first pressed with
        // pause down.
        FForm.NyMediaPlayer1->Pause();
    }
}

void TRecordingsLibrary::FilePauseButtonClick() {
    if (FForm.FilePauseButton->isChecked())
        FForm.NyMediaPlayer1->Pause();
    else if (FForm.FilePlayButton->isChecked())
        FForm.NyMediaPlayer1->Play();
}

void TRecordingsLibrary::FileStopButtonClick() {
    FPlayButtonHeld = false;
    FForm.FilePlayButton->setChecked(false);
    FForm.FilePauseButton->setChecked(false);
    FForm.NyMediaPlayer1->Stop();
    // With no current item left, selecting the same recording again counts as a change and plays
    // it anew.
    FForm.VideoTreeView->setCurrentItem(nullptr);
    FForm.VideoTreeView->clearSelection();
    FForm.RemotePanel->raise();
}

} // namespace unilet
