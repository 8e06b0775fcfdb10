#pragma once

#include <QObject>
#include <QString>

class QTreeWidgetItem;

namespace unilet {

class TMainForm;

// The window's playback page at work: the tree of the recordings on the
// record drives and the playback of one of them in the playback panel, over
// the live picture. The widgets and the tree's guard stay the window's.
//
// Main thread only, like the window.
class TRecordingsLibrary : public QObject {
    Q_OBJECT
public:
    // Folders below the record folder that the recordings tree shows at most.
    static constexpr int MaxVideoTreeDepth = 16;

    // Works on form's playback page and playback panel, whose buttons it follows.
    explicit TRecordingsLibrary(TMainForm& form);

    // Rebuilds the recordings tree: each drive whose record folder exists,
    // its folders depth first, then its recordings ("13:05:09-12.3MB"). Each
    // node keeps its real path; links are not followed. Does nothing while a
    // rebuild or the start of a playback is under way.
    void RefreshVideoTree();
    // Plays the recording of a selected node in the playback panel, over the live picture.
    void VideoTreeViewChange(QTreeWidgetItem* node);
    void FilePlayButtonClick();
    void FilePauseButtonClick();
    // Ends the playback and gives the live picture back.
    void FileStopButtonClick();

private:
    // Adds the subtree of folder below parent; depth counts from the record folder.
    void ScanVideoFolder(const QString& folder, QTreeWidgetItem* parent, int depth);
    // The recording a node of a day folder stands for; empty for any other node.
    static QString VideoFileOfNode(const QTreeWidgetItem* node);
    // Nesting level of a tree node, 0 for a drive.
    static int LevelOf(const QTreeWidgetItem* node);

    TMainForm& FForm;
    // The play button stays down until stop, as a click may no longer release it.
    bool FPlayButtonHeld = false;
};

} // namespace unilet
