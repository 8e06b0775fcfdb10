#pragma once

#include "desktop/settings/nyreg.h"

#include <QList>
#include <QWidget>

#include <memory>

class QPushButton;
class QToolButton;
class TFoldPanel;
struct THostEntry;

namespace mosaiq {

class TAddPointForm;
class TCallStrip;
class THostListView;
class TPictureSlots;
class TTextTable;
class TWaitForm;

// The multi-picture client's main window: the host list on the left, with
// the connect, call and settings buttons and the picture-count buttons at its
// foot; the picture panel, whose pictures are windows of picture clients in
// other processes, and the call strip on the right. It keeps the picture
// count and the size limit of recording files, and the host list, which it
// loads from the store when shown and writes back once after every use of the
// settings dialog.
//
// Main thread only.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultPictureCount = 4;
    static constexpr int DefaultMaxFileSize = 200;

    explicit TMainForm(const TTextTable& texts, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The start-up makes the settings dialog and the wait box after this window and hands them over here.
    void SetAddPointForm(TAddPointForm* addPointForm) { FAddPointForm = addPointForm; }
    void SetWaitForm(TWaitForm* waitForm) { FWaitForm = waitForm; }

    // Rebuilds the host list: the demonstration points of the text table
    // that are not named "---No Demo---", then every stored row whose ID no
    // earlier item has. The first item is selected when the store counts rows.
    void LoadHostList();
    // Replaces the stored list with the shown one.
    bool SaveHostList();
    // Replaces the stored list with items in one change of the store: a
    // reader sees the old list or the new one, never part of either. False,
    // with a warning in the log, when the store cannot be written; the old
    // list then stays stored whole.
    bool SaveHostItems(const QList<THostEntry>& items);
    // Writes a value of the "Setting" section; false, with a warning in the
    // log, when the store cannot be written.
    bool WriteSetting(const QString& name, int value);
    // Runs the settings dialog and takes its list back; every picture client re-reads it.
    void SettingButtonClick();
    // Shows 1 picture, or 4 for any other count, as the picture-count buttons
    // and the settings dialog choose: the dialog's count entry follows, the
    // slots from the count on are torn down and the pictures laid out again.
    void ApplyPictureCount(int pictureCount);

    // Shows the selected host in a picture (see TPictureSlots::ConnectHost).
    void LoginButtonClick();
    // Selects the first host with that product ID and connects it; false when the list has none.
    bool ConnectHostWithId(const QString& productId);
    // Calls the selected host (see TCallStrip).
    void CallButtonClick();
    void V1ButtonClick();
    void V4ButtonClick();
    void MainPanelResize();
    void BKPanelResize();
    // Stores the picture count, tears down every picture and ends the call.
    void FormClose();

    TFoldPanel* LeftPanel;
    THostListView* HostListView;
    QPushButton* LoginButton;
    QPushButton* CallButton;
    QPushButton* SettingButton;
    QToolButton* V1Button;
    QToolButton* V4Button;
    QWidget* BKPanel;
    // The picture clients' windows are children of its window.
    QWidget* MainPanel;
    std::unique_ptr<TPictureSlots> Slots;
    std::unique_ptr<TCallStrip> CallStrip;

    std::unique_ptr<TnyReg> Reg;
    // Pictures shown: 1 or 4.
    int PictureCount = DefaultPictureCount;
    // Size limit of one recording file in MB.
    int MaxFileSize = DefaultMaxFileSize;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    const TTextTable& FTexts;
    TAddPointForm* FAddPointForm = nullptr;
    TWaitForm* FWaitForm = nullptr;
    bool FClosed = false;
};

} // namespace mosaiq
