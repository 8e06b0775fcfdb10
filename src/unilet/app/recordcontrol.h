#pragma once

#include <QObject>
#include <QString>

class QTreeWidgetItem;

namespace unilet {

class TMainForm;

// The window's recording page at work: the record drives and their free
// space, the record button (continuous or motion-triggered recordings) and
// the new file that follows a full one. The page's widgets, the recording's
// path and where drives and the clock come from stay the window's; this
// object keeps only which drive the current recording writes to.
//
// Main thread only, like the window.
class TRecordControl : public QObject {
    Q_OBJECT
public:
    // Recording stops when less than this is free on its drive (500 MiB).
    static constexpr qint64 FreeSpaceLimit = 524288000;
    // Frames a motion-triggered recording keeps after its start and adds for each motion.
    static constexpr int MotionFrames = 30;

    // Works on form's recording page and its two timers, which it connects.
    explicit TRecordControl(TMainForm& form);

    // Lists the record drives, creating the record folder on each, and
    // selects the one with the most space free (the first of equals).
    void FillDriveList();
    // A new empty recording file: drive root / record folder / yyyy_mm_dd /
    // hh_mm_ss.avi by the local clock, with a suffix when that name is taken;
    // empty, with status panel 0 saying why, when there is no record drive or
    // the file cannot be made.
    QString MakeRecordFileName();
    // The record button: stops a recording, or starts one while connected,
    // continuously or on motion as the box says.
    void RecordVideoButtonClick();
    // Once a second while recording: stops it when its drive runs short of
    // space or is gone, and shows the drive's free space.
    void CheckFreeSpaceTimerTimer();
    // The control's file is full: a new file starts at the next tick.
    void CamletX1RecordFileToMax();
    void CheckFileSizeTimerTimer();
    void RecordMGTrackBarChange();

private:
    // The drive row the current recording writes to; null when none.
    QTreeWidgetItem* RecordDriveRow() const;
    static void ShowFreeSpace(QTreeWidgetItem* row, qint64 freeBytes);

    TMainForm& FForm;
    // The root of the drive the current recording writes to.
    QString FRecordRoot;
};

} // namespace unilet
