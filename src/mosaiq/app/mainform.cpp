/*
 * Ties the host list, the buttons, the picture slots and the call strip together in one window.
 * Showing the window reads the settings, applies the picture count and merges the demonstration
 * points with the stored hosts; closing it stores the count and lets the pictures and the call go.
 * Button presses take the current row of the list and pass it to the slots or its entry to the
 * call strip. A row number given to a picture client refers to the stored list, so the shown and
 * the stored list must keep the same order.
 */
#include "mosaiq/app/mainform.h"

#include "mosaiq/app/addpointform.h"
#include "mosaiq/app/callstrip.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/pictureslots.h"
#include "mosaiq/app/screencentre.h"
#include "mosaiq/app/waitform.h"
#include "mosaiq/texts/demopointrows.h"
#include "mosaiq/texts/texttable.h"
#include "desktop/settings/hostlist.h"
#include "desktop/ui/foldpanel.h"
#include "desktop/ui/foldpanelclient.h"
#include "desktop/ui/panel.h"
#include "mosaiq/texts/charsetfont.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace mosaiq {

namespace {

const QString SettingSection = QStringLiteral("Setting");
const QString PictureCountName = QStringLiteral("CurrentMaxVideoCount");
constexpr int CallButtonText = 87;
constexpr int SpeedButtonSize = 36;
} // namespace

// The window keeps a reference to texts, so the table must outlive it. The list and the buttons
// are made without a parent; the layouts they are added to make them children of the panels.
TMainForm::TMainForm(const TTextTable& texts, QWidget* parent)
    : QWidget(parent), LeftPanel(new TFoldPanel(this)), HostListView(new THostListView), LoginButton(new QPushButton),
      CallButton(new QPushButton), SettingButton(new QPushButton), V1Button(new QToolButton), V4Button(new QToolButton),
      BKPanel(new QWidget(this)), MainPanel(new QWidget(BKPanel)), Reg(std::make_unique<TnyReg>()), FTexts(texts) {
    resize(680, 549);
    LeftPanel->SetOrientation(foHorizontal);
    LeftPanel->setFixedWidth(98);
    QWidget* leftClient = LeftPanel->GetClientWindow();
    auto* foot = new TPanel(leftClient);
    foot->setAutoFillBackground(true);
    foot->setPalette(QPalette(Qt::white));
    auto* speedButtons = new QButtonGroup(this);
    // Checking one of the two buttons unchecks the other, and a click on the checked one leaves it
    // checked.
    speedButtons->setExclusive(true);
    auto* speedRow = new QHBoxLayout;
    for (QToolButton* button : {V1Button, V4Button}) {
        button->setCheckable(true);
        button->setFixedSize(SpeedButtonSize, SpeedButtonSize);
        speedButtons->addButton(button);
        speedRow->addWidget(button);
    }
    V1Button->setText(QStringLiteral("1"));
    V4Button->setText(QStringLiteral("4"));
    V1Button->setChecked(true);
    auto* footLayout = new QVBoxLayout(foot);
    footLayout->addWidget(LoginButton);
    footLayout->addWidget(CallButton);
    footLayout->addWidget(SettingButton);
    footLayout->addLayout(speedRow);
    auto* leftLayout = new QVBoxLayout(leftClient);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(HostListView, 1);
    leftLayout->addWidget(foot);

    // The pictures are windows of other processes made children of this panel's own window.
    MainPanel->setAttribute(Qt::WA_NativeWindow);
    MainPanel->setAutoFillBackground(true);
    MainPanel->setPalette(QPalette(Qt::black));
    MainPanel->installEventFilter(this);
    BKPanel->installEventFilter(this);
    // Both objects are made in the constructor because eventFilter passes resizes on to them
    // without testing for null.
    Slots = std::make_unique<TPictureSlots>(*MainPanel, texts);
    CallStrip = std::make_unique<TCallStrip>(*BKPanel, *CallButton, texts);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(LeftPanel);
    layout->addWidget(BKPanel, 1);

    connect(LoginButton, &QPushButton::clicked, this, &TMainForm::LoginButtonClick);
    connect(CallButton, &QPushButton::clicked, this, &TMainForm::CallButtonClick);
    connect(SettingButton, &QPushButton::clicked, this, &TMainForm::SettingButtonClick);
    connect(V1Button, &QToolButton::clicked, this, &TMainForm::V1ButtonClick);
    connect(V4Button, &QToolButton::clicked, this, &TMainForm::V4ButtonClick);
    // Runs when an attempt succeeds and when it fails, so the wait box does not stay open after a
    // failure.
    connect(Slots.get(), &TPictureSlots::ConnectFinished, this, [this] {
        if (FWaitForm)
            FWaitForm->close();
    });
    // Comes after CallStrip is made, which FormCreate uses.
    FormCreate();
}

// The pictures and the call are let go of before the panels their windows live in.
TMainForm::~TMainForm() {
    Slots.reset();
    CallStrip.reset();
}

void TMainForm::FormCreate() {
    setFont(FontWithCharset(font(), FTexts.Charset()));
    setWindowTitle(FTexts.Text(TTextTable::Title));
    LoginButton->setText(FTexts.Text(1));
    SettingButton->setText(FTexts.Text(2));
    CallButton->setText(FTexts.Text(CallButtonText));
    CallStrip->BindTextPort();
}

// A spontaneous event comes from the window system, for instance when a minimised window is
// restored. It must not reload the list, which would drop the selection.
void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::FormShow() {
    MoveToScreenCentre(*this);
    // Read together: the defaults of a first start are stored in one write of the whole store.
    const QList<int> settings = Reg->ReadIntegers(
        SettingSection, {{PictureCountName, PictureCount}, {QStringLiteral("MaxFileSize"), DefaultMaxFileSize}});
    // The values come back in the order in which they were asked for.
    PictureCount = settings[0];
    MaxFileSize = settings[1];
    // setChecked does not emit clicked, so the handler is called directly. A stored count other
    // than 1 is taken as 4: a stored 9 shows four pictures.
    if (PictureCount == 1) {
        V1Button->setChecked(true);
        V1ButtonClick();
    } else {
        PictureCount = 4;
        V4Button->setChecked(true);
        V4ButtonClick();
    }
    LoadHostList();
    // Stored at once, so that the row numbers of the merged list, demonstration points first, also
    // hold in the store that the picture clients read.
    SaveHostList();
}

void TMainForm::LoadHostList() {
    QList<THostEntry> items = DemoPointRows(FTexts);
    quint32 count = 0;
    const QList<THostEntry> stored = ReadHostList(TMissingHostRows::Skip, &count);
    // Stored rows never repeat one another's IDs; what is left to drop is a row with a demonstration point's.
    QSet<QString> ids;
    for (const THostEntry& item : items)
        ids.insert(item.ID);
    for (const THostEntry& entry : stored) {
        if (!ids.contains(entry.ID))
            items.append(entry);
    }
    HostListView->SetItems(items);
    // count is what the store reports, not the length of the merged list: with demonstration
    // points alone, nothing is selected.
    if (count > 0 && HostListView->count() > 0)
        HostListView->setCurrentRow(0);
}

bool TMainForm::SaveHostList() {
    return SaveHostItems(HostListView->Items());
}

bool TMainForm::SaveHostItems(const QList<THostEntry>& items) {
    QString reason;
    if (WriteHostList(items, &reason))
        return true;
    qWarning("The host list cannot be stored (%s); the stored list stays as it was", qPrintable(reason));
    return false;
}

bool TMainForm::WriteSetting(const QString& name, int value) {
    if (Reg->WriteInteger(SettingSection, name, value))
        return true;
    qWarning("The setting %s cannot be stored", qPrintable(name));
    return false;
}

void TMainForm::SettingButtonClick() {
    if (!FAddPointForm)
        return;
    // The dialog is filled before each run, so it starts from the current list and limit and not
    // from what its last use left in it.
    FAddPointForm->MaxFileSizeEdit->setText(QString::number(MaxFileSize));
    FAddPointForm->HostListView->SetItems(HostListView->Items());
    FAddPointForm->exec();
    // Whichever way the dialog was closed, its list is taken back and stored, once.
    HostListView->SetItems(FAddPointForm->HostListView->Items());
    // Stored before the clients are told, because UpdateClients makes them read the stored list
    // again.
    SaveHostList();
    Slots->UpdateClients(MaxFileSize);
}

void TMainForm::ApplyPictureCount(int pictureCount) {
    PictureCount = pictureCount == 1 ? 1 : 4;
    // The dialog is missing until the start-up hands it over. Entry 0 of its box stands for one
    // picture and entry 1 for four.
    if (FAddPointForm)
        FAddPointForm->ClientCountComboBox->setCurrentIndex(PictureCount == 1 ? 0 : 1);
    // Only slots below the count ever hold a client: from four on there is nothing to tear down.
    Slots->TearDownFrom(PictureCount);
    // Laid out after the tear-down, so that clients just let go are not sent a position. Going
    // from four to one releases slots 1 to 3 and then gives slot 0 the whole panel.
    MainPanelResize();
}

// A press while an earlier connection is still being made has no effect, since ConnectHost then
// returns false.
void TMainForm::LoginButtonClick() {
    const int row = HostListView->currentRow();
    if (row < 0 || row >= HostListView->count())
        return;
    // The wait box shows until the picture client has answered; the window stays live meanwhile.
    if (!Slots->ConnectHost(row, PictureCount, MaxFileSize))
        return;
    if (FWaitForm) {
        FWaitForm->show();
        FWaitForm->repaint();
    }
}

// True means that the host was found and the connection asked for, not that a picture appeared:
// the outcome comes later through ConnectFinished.
bool TMainForm::ConnectHostWithId(const QString& productId) {
    const int row = HostListView->FindID(productId);
    if (row < 0) {
        qWarning("No host with the product ID %s is listed", qPrintable(productId));
        return false;
    }
    HostListView->setCurrentRow(row);
    LoginButtonClick();
    return true;
}

void TMainForm::CallButtonClick() {
    // The row is -1 when the list has no current item.
    const int row = HostListView->currentRow();
    if (row < 0 || row >= HostListView->count())
        return;
    CallStrip->CallHost(HostListView->Item(row));
}

void TMainForm::V1ButtonClick() {
    if (V1Button->isChecked())
        ApplyPictureCount(1);
}

void TMainForm::V4ButtonClick() {
    if (V4Button->isChecked())
        ApplyPictureCount(4);
}

void TMainForm::MainPanelResize() {
    Slots->Layout(PictureCount);
}

void TMainForm::BKPanelResize() {
    CallStrip->BKPanelResize();
}

// BKPanel already has its new size when the event arrives, so MainPanel can copy it. If that
// changes MainPanel's size, its own resize event passes through here and lays the pictures out.
// The events are not consumed; the panels still get them.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == BKPanel) {
            MainPanel->setGeometry(BKPanel->rect());
            BKPanelResize();
        } else if (watched == MainPanel) {
            MainPanelResize();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

// A second close finds FClosed set and does nothing, so the count is written and the call ended
// once.
void TMainForm::FormClose() {
    if (FClosed)
        return;
    FClosed = true;
    // ApplyPictureCount changes the count in memory alone; it reaches the store here.
    WriteSetting(PictureCountName, PictureCount);
    Slots->TearDownFrom(0);
    CallStrip->EndCall();
}

} // namespace mosaiq
