#pragma once

#include "unilet/settings/nyreg.h"

#include <QList>
#include <QWidget>

#include <memory>

class QPushButton;
class TAddPointForm;
class TFoldPanel;
class THostListView;
class TTextTable;
struct THostEntry;

// The multi-picture client's main window: the host list on the left, with
// the settings button at its foot. It keeps the picture count and the size
// limit of recording files, and the host list, which it loads from the store
// when shown and writes back after every use of the settings dialog.
//
// Main thread only.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultPictureCount = 4;
    static constexpr int DefaultMaxFileSize = 200;

    explicit TMainForm(const TTextTable& texts, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The start-up makes the settings dialog after this window and hands it over here.
    void SetAddPointForm(TAddPointForm* addPointForm) { FAddPointForm = addPointForm; }

    // Rebuilds the host list: the demonstration points of the text table
    // that are not named "---No Demo---", then the stored rows whose ID no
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
    // Runs the settings dialog and takes its list back.
    void SettingButtonClick();

    TFoldPanel* LeftPanel;
    THostListView* HostListView;
    QPushButton* SettingButton;

    std::unique_ptr<TnyReg> Reg;
    // Pictures shown: 1 or 4.
    int PictureCount = DefaultPictureCount;
    // Size limit of one recording file in MB.
    int MaxFileSize = DefaultMaxFileSize;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    const TTextTable& FTexts;
    TAddPointForm* FAddPointForm = nullptr;
};
