/*
 * Builds a modal dialog of two pages and moves values between its widgets, the host list and the
 * main window. Choosing a row copies its entry into the edits; the update button gathers the edits
 * into an entry that replaces the row with the same ID or is added as a new one. These edits
 * change the list widget alone, while the close button applies the picture count and file size to
 * the main window and writes them as settings. The page builders create the widgets, and
 * FormCreate fills in their texts afterwards.
 */
#include "mosaiq/app/addpointform.h"

#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "mosaiq/app/screencentre.h"
#include "mosaiq/texts/texttable.h"
#include "desktop/settings/hostentry.h"
#include "mosaiq/texts/charsetfont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace mosaiq {

namespace {

// The texts an entry holds for its two check boxes. Loading compares exactly, so an empty text or
// "yes" shows as unchecked.
const QString Yes = QStringLiteral("Yes");
const QString No = QStringLiteral("No");
constexpr int DefaultVideoPort = 5815;
constexpr int DefaultControlPort = 15816;
constexpr int HostListWidth = 96;

// The text as a decimal integer, or fallback when it is none.
int IntegerOr(const QString& text, int fallback) {
    // toInt clears the flag for empty text, for stray letters and for a number too large for an
    // int, so "12a" gives the fallback and not 12.
    bool valid = false;
    const int value = text.toInt(&valid);
    return valid ? value : fallback;
}

// Passes the text through an integer, so that "05815" becomes "5815" and an empty text becomes the
// fallback. It is used both on loading an entry and on gathering one, which keeps the shown and
// the stored port in the same form.
QString PortText(const QString& text, int fallback) {
    return QString::number(IntegerOr(text, fallback));
}

} // namespace

// HostListView and UpdateButton start without a parent and get theirs in CreateServerListSheet.
// Both pages must be built before FormCreate runs, because it sets texts on widgets and combo box
// entries that only the page builders create.
TAddPointForm::TAddPointForm(const TTextTable& texts, TMainForm& mainForm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      PageControl(new QTabWidget(this)), HostListView(new THostListView), UpdateButton(new QPushButton),
      DeleteButton(new QPushButton(this)), CloseButton(new QPushButton(this)), FMainForm(mainForm) {
    setModal(true);
    setFixedSize(482, 474);
    LocalTabSheet = CreateLocalSheet(texts);
    ServerListTabSheet = CreateServerListSheet(texts);
    // FormCreate names the tabs by index, so the local page has to stay first and the server list
    // second.
    PageControl->addTab(LocalTabSheet, QString());
    PageControl->addTab(ServerListTabSheet, QString());

    auto* strip = new QHBoxLayout;
    strip->addWidget(DeleteButton);
    strip->addStretch(1);
    strip->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(strip);

    connect(UpdateButton, &QPushButton::clicked, this, &TAddPointForm::UpdateButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TAddPointForm::DeleteButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TAddPointForm::CloseButtonClick);
    // The slot drops the row that the signal carries and asks the list for its current row
    // instead.
    connect(HostListView, &QListWidget::currentRowChanged, this, &TAddPointForm::HostListViewChange);
    FormCreate(texts);
}

QWidget* TAddPointForm::CreateLocalSheet(const TTextTable& texts) {
    auto* sheet = new QWidget;
    auto* countBox = new QGroupBox(texts.Text(7), sheet);
    ClientCountComboBox = new QComboBox(countBox);
    // Two empty entries that FormCreate names by index. Their positions carry the meaning: entry 0
    // stands for one picture and entry 1 for four, as FormShow and CloseButtonClick read them.
    ClientCountComboBox->addItems({QString(), QString()});
    auto* countLayout = new QHBoxLayout(countBox);
    countLayout->addWidget(ClientCountComboBox);
    countLayout->addStretch(1);

    auto* recordBox = new QGroupBox(texts.Text(13), sheet);
    MaxFileSizeEdit = new QLineEdit(QString::number(TMainForm::DefaultMaxFileSize), recordBox);
    auto* recordLayout = new QHBoxLayout(recordBox);
    recordLayout->addWidget(new QLabel(texts.Text(14), recordBox));
    recordLayout->addWidget(MaxFileSizeEdit);
    recordLayout->addWidget(new QLabel(texts.Text(15), recordBox));
    recordLayout->addStretch(1);

    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(countBox);
    layout->addWidget(recordBox);
    layout->addStretch(1);
    return sheet;
}

// Builds the host page: the list on the left, the fields of one host with the update button on the
// right. The variable row is the running line number of whichever grid is being filled, and the
// two helpers below advance it through their reference captures.
QWidget* TAddPointForm::CreateServerListSheet(const TTextTable& texts) {
    auto* sheet = new QWidget;
    auto* hostBox = new QGroupBox(texts.Text(16), sheet);
    const auto edit = [hostBox](const QString& initial = QString()) { return new QLineEdit(initial, hostBox); };
    NameEdit = edit();
    IDEdit = edit();
    IDVEdit = edit();
    InfoIPEdit = edit(DefaultResolverAddress());
    PasswordsEdit = edit();
    PasswordsEdit->setEchoMode(QLineEdit::Password);
    // The style sheet names the masking character by its code; 42 is the asterisk.
    PasswordsEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    ChannelEdit1 = edit();
    ChannelEdit2 = edit();
    ChannelEdit3 = edit();
    ChannelEdit4 = edit();
    CheckPasswordsCheckBox = new QCheckBox(texts.Text(26), hostBox);
    TypeComboBox = new QComboBox(hostBox);
    // An entry stores the index in this list and not the model's name, so "4" means R650-4.
    // Inserting or reordering models would change what already stored hosts mean; new ones belong
    // at the end.
    TypeComboBox->addItems({QString(), QStringLiteral("R350-1"), QStringLiteral("R350-2"), QStringLiteral("R350-4"),
                            QStringLiteral("R650-4"), QStringLiteral("R650-8"), QStringLiteral("R650-12"),
                            QStringLiteral("R650-16"), QStringLiteral("R650-4A")});

    // Labelled edits in a grid, the IDs, the channels, the password check with
    // the model and the ports two to a row, so that every field keeps the
    // height its digits need in the fixed dialog.
    auto* fields = new QGridLayout(hostBox);
    fields->setVerticalSpacing(4);
    int row = 0;
    // The label takes column 0 and the field the remaining three. Only the second call advances
    // row, so both land on the same line.
    const auto addRow = [&](const QString& label, QWidget* field) {
        fields->addWidget(new QLabel(label, hostBox), row, 0);
        fields->addWidget(field, row++, 1, 1, 3);
    };
    // Takes the grid and the parent as arguments because it fills both the host grid and the LAN
    // grid.
    const auto addPair = [&](QGridLayout* grid, const QString& firstLabel, QWidget* first, const QString& secondLabel,
                             QWidget* second, QWidget* parent) {
        grid->addWidget(new QLabel(firstLabel, parent), row, 0);
        grid->addWidget(first, row, 1);
        grid->addWidget(new QLabel(secondLabel, parent), row, 2);
        grid->addWidget(second, row++, 3);
    };
    addRow(texts.Text(17), NameEdit);
    addPair(fields, texts.Text(18), IDEdit, texts.Text(19), IDVEdit, hostBox);
    addRow(texts.Text(20), InfoIPEdit);
    addRow(texts.Text(21), PasswordsEdit);
    addPair(fields, texts.Text(22), ChannelEdit1, texts.Text(23), ChannelEdit2, hostBox);
    addPair(fields, texts.Text(24), ChannelEdit3, texts.Text(25), ChannelEdit4, hostBox);
    fields->addWidget(CheckPasswordsCheckBox, row, 0, 1, 2);
    fields->addWidget(new QLabel(texts.Text(29), hostBox), row, 2);
    fields->addWidget(TypeComboBox, row++, 3);

    auto* lanBox = new QGroupBox(hostBox);
    LANCheckBox = new QCheckBox(texts.Text(27), lanBox);
    LANIPEdit = new QLineEdit(DefaultLanAddress(), lanBox);
    VideoPortEdit = new QLineEdit(QString::number(DefaultVideoPort), lanBox);
    ControlPortEdit = new QLineEdit(QString::number(DefaultControlPort), lanBox);
    fields->addWidget(lanBox, row++, 0, 1, 4);
    row = 0;
    auto* lanFields = new QGridLayout(lanBox);
    lanFields->setVerticalSpacing(4);
    lanFields->addWidget(LANCheckBox, row++, 0, 1, 4);
    lanFields->addWidget(new QLabel(texts.Text(28), lanBox), row, 0);
    lanFields->addWidget(LANIPEdit, row++, 1, 1, 3);
    addPair(lanFields, texts.Text(120), VideoPortEdit, texts.Text(121), ControlPortEdit, lanBox);
    // The edits take what the labels leave, the labels their texts' widths; a port edit shows five digits.
    for (QGridLayout* grid : {fields, lanFields}) {
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
    }
    for (QLineEdit* port : {VideoPortEdit, ControlPortEdit}) {
        const QFontMetrics metrics(port->font());
        // A line edit's minimum hint covers one widest character plus frame and margins. Taking
        // that character's width away leaves the surround, to which the digits are added: with
        // digits 40 wide, a hint of 30 and a widest character of 20, the minimum is 50.
        port->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("65535")) + port->minimumSizeHint().width() -
                              metrics.maxWidth());
    }

    // Made in the constructor without a parent; from here on the page owns it.
    UpdateButton->setParent(sheet);
    auto* right = new QVBoxLayout;
    right->addWidget(hostBox);
    right->addWidget(UpdateButton, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(sheet);
    HostListView->setParent(sheet);
    // Narrow enough to leave the fields their texts: names wrap under their icons.
    HostListView->setFixedWidth(HostListWidth);
    layout->addWidget(HostListView);
    layout->addLayout(right, 1);
    return sheet;
}

// Sets the font on the dialog, from which its child widgets inherit, and then the texts that were
// left empty during building. The indices must match the order in which tabs and combo box entries
// were added.
void TAddPointForm::FormCreate(const TTextTable& texts) {
    setFont(FontWithCharset(font(), texts.Charset()));
    setWindowTitle(texts.Text(2));
    PageControl->setTabText(0, texts.Text(5));
    PageControl->setTabText(1, texts.Text(6));
    DeleteButton->setText(texts.Text(32));
    CloseButton->setText(texts.Text(33));
    UpdateButton->setText(texts.Text(31));
    ClientCountComboBox->setItemText(0, texts.Text(9));
    ClientCountComboBox->setItemText(1, texts.Text(12));
    TypeComboBox->setItemText(0, texts.Text(30));
}

void TAddPointForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAddPointForm::FormShow() {
    MoveToScreenCentre(*this);
    // Read from the main window at each showing, so a choice abandoned through the frame's close
    // box does not linger. A count other than 1 selects the second entry.
    ClientCountComboBox->setCurrentIndex(FMainForm.PictureCount != 1 ? 1 : 0);
}

void TAddPointForm::HostListViewChange() {
    const int row = HostListView->currentRow();
    // The row is -1 when the list has no current item, for instance once it is empty; the edits
    // then keep their contents.
    if (row < 0)
        return;
    const THostEntry item = HostListView->Item(row);
    NameEdit->setText(item.Name);
    IDEdit->setText(item.ID);
    IDVEdit->setText(item.IDV);
    InfoIPEdit->setText(item.IP);
    ChannelEdit1->setText(item.C1);
    ChannelEdit2->setText(item.C2);
    ChannelEdit3->setText(item.C3);
    ChannelEdit4->setText(item.C4);
    CheckPasswordsCheckBox->setChecked(item.CP == Yes);
    LANCheckBox->setChecked(item.LAN == Yes);
    LANIPEdit->setText(item.LANIP);
    // An empty or unreadable TYPE falls back to entry 0, while "7" selects R650-16.
    TypeComboBox->setCurrentIndex(IntegerOr(item.TYPE, 0));
    PasswordsEdit->setText(item.PW);
    VideoPortEdit->setText(PortText(item.VideoPort, DefaultVideoPort));
    ControlPortEdit->setText(PortText(item.ControlPort, DefaultControlPort));
}

void TAddPointForm::UpdateButtonClick() {
    THostEntry item;
    item.Name = NameEdit->text();
    item.ID = IDEdit->text();
    item.IDV = IDVEdit->text();
    item.IP = InfoIPEdit->text();
    item.C1 = ChannelEdit1->text();
    item.C2 = ChannelEdit2->text();
    item.C3 = ChannelEdit3->text();
    item.C4 = ChannelEdit4->text();
    item.CP = CheckPasswordsCheckBox->isChecked() ? Yes : No;
    item.LAN = LANCheckBox->isChecked() ? Yes : No;
    item.LANIP = LANIPEdit->text();
    item.TYPE = QString::number(TypeComboBox->currentIndex());
    item.PW = PasswordsEdit->text();
    item.VideoPort = PortText(VideoPortEdit->text(), DefaultVideoPort);
    item.ControlPort = PortText(ControlPortEdit->text(), DefaultControlPort);
    // The ID is the key. Changing the name alone updates the row, whereas changing the ID to one
    // not in the list adds a second host and leaves the first as it was.
    const int row = HostListView->FindID(item.ID);
    if (row >= 0) {
        // A password that did not open stays stored until one is entered in its place.
        if (item.PW.isEmpty())
            item.UnopenedPW = HostListView->Item(row).UnopenedPW;
        // Replaces the whole entry, so whatever must survive from the old one has to be copied
        // before this call.
        HostListView->SetItem(row, item);
    } else
        HostListView->AddItem(item);
}

void TAddPointForm::DeleteButtonClick() {
    const QList<QListWidgetItem*> selected = HostListView->selectedItems();
    // Deleting a QListWidgetItem also takes it out of its list, so no separate removal is needed.
    if (!selected.isEmpty())
        delete selected.first();
}

// The list is the main window's to store when the dialog has closed, however it was closed.
void TAddPointForm::CloseButtonClick() {
    FMainForm.ApplyPictureCount(ClientCountComboBox->currentIndex() != 0 ? 4 : 1);
    // Stores the count the main window holds after the call above, not the choice in the combo
    // box.
    FMainForm.WriteSetting(QStringLiteral("CurrentMaxVideoCount"), FMainForm.PictureCount);
    FMainForm.MaxFileSize = IntegerOr(MaxFileSizeEdit->text(), TMainForm::DefaultMaxFileSize);
    FMainForm.WriteSetting(QStringLiteral("MaxFileSize"), FMainForm.MaxFileSize);
    // Comes last, so that the settings are applied and written before the dialog closes.
    accept();
}

} // namespace mosaiq
