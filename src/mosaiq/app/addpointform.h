#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace mosaiq {

class TMainForm;
class THostListView;
class TTextTable;

// The settings dialog: the picture count and the size limit of recording
// files on one page, the host list with the fields of one host on the other.
// Created once at start and shown modally by the main window, which fills its
// list before and takes the list back after. Its close button applies the
// page of local settings to the main window and the store; its frame's close
// box applies nothing but the list, which the main window takes back in any
// case. Passwords are edited masked.
//
// Main thread only.
class TAddPointForm : public QDialog {
    Q_OBJECT
public:
    // Model entries of TypeComboBox; entry 0 (text 30) leaves the model to detection.
    static constexpr int ModelCount = 9;

    TAddPointForm(const TTextTable& texts, TMainForm& mainForm, QWidget* parent = nullptr);

    void UpdateButtonClick();
    void DeleteButtonClick();
    void CloseButtonClick();

    QTabWidget* PageControl;
    QWidget* LocalTabSheet;
    QWidget* ServerListTabSheet;
    QComboBox* ClientCountComboBox;
    QLineEdit* MaxFileSizeEdit;
    THostListView* HostListView;
    QLineEdit* NameEdit;
    QLineEdit* IDEdit;
    QLineEdit* IDVEdit;
    QLineEdit* InfoIPEdit;
    QLineEdit* PasswordsEdit;
    QLineEdit* ChannelEdit1;
    QLineEdit* ChannelEdit2;
    QLineEdit* ChannelEdit3;
    QLineEdit* ChannelEdit4;
    QCheckBox* CheckPasswordsCheckBox;
    QComboBox* TypeComboBox;
    QCheckBox* LANCheckBox;
    QLineEdit* LANIPEdit;
    QLineEdit* VideoPortEdit;
    QLineEdit* ControlPortEdit;
    QPushButton* UpdateButton;
    QPushButton* DeleteButton;
    QPushButton* CloseButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* CreateLocalSheet(const TTextTable& texts);
    QWidget* CreateServerListSheet(const TTextTable& texts);
    void FormCreate(const TTextTable& texts);
    void FormShow();
    void HostListViewChange();

    TMainForm& FMainForm;
};

} // namespace mosaiq
