#include "mosaiq/app/mainform.h"

#include "mosaiq/app/addpointform.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/screencentre.h"
#include "mosaiq/texts/texttable.h"
#include "unilet/settings/hostlist.h"
#include "unilet/ui/foldpanel.h"
#include "unilet/ui/foldpanelclient.h"
#include "unilet/ui/panel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString SettingSection = QStringLiteral("Setting");
const QString NoDemo = QStringLiteral("---No Demo---");

// The demonstration points the table enables, each from its 13 texts (Name,
// ID, IDV, IP, C1 to C4, CP, LAN, LANIP, TYPE, PW) and the ports of the R350
// family whatever its TYPE.
QList<THostEntry> DemoPoints(const TTextTable& texts) {
    QList<THostEntry> points;
    for (int point = 0; point < TTextTable::DemoPointCount; ++point) {
        const int first = TTextTable::DemoPointFirst + point * TTextTable::DemoPointTexts;
        if (texts.Text(first) == NoDemo)
            continue;
        QStringList subItems;
        for (int text = 1; text < TTextTable::DemoPointTexts; ++text)
            subItems.append(texts.Text(first + text));
        subItems << DefaultVideoPortText(0) << DefaultControlPortText(0);
        points.append(THostEntry::FromRow(texts.Text(first), subItems));
    }
    return points;
}

} // namespace

TMainForm::TMainForm(const TTextTable& texts, QWidget* parent)
    : QWidget(parent), LeftPanel(new TFoldPanel(this)), HostListView(new THostListView), SettingButton(new QPushButton),
      Reg(std::make_unique<TnyReg>()), FTexts(texts) {
    resize(680, 549);
    LeftPanel->SetOrientation(foHorizontal);
    LeftPanel->setFixedWidth(98);
    QWidget* leftClient = LeftPanel->GetClientWindow();
    auto* foot = new TPanel(leftClient);
    foot->setAutoFillBackground(true);
    foot->setPalette(QPalette(Qt::white));
    auto* footLayout = new QVBoxLayout(foot);
    footLayout->addWidget(SettingButton);
    auto* leftLayout = new QVBoxLayout(leftClient);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(HostListView, 1);
    leftLayout->addWidget(foot);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LeftPanel);
    layout->addStretch(1);

    connect(SettingButton, &QPushButton::clicked, this, &TMainForm::SettingButtonClick);
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    setWindowTitle(FTexts.Text(TTextTable::Title));
    SettingButton->setText(FTexts.Text(2));
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::FormShow() {
    MoveToScreenCentre(*this);
    PictureCount = Reg->ReadInteger(SettingSection, QStringLiteral("CurrentMaxVideoCount"), PictureCount);
    MaxFileSize = Reg->ReadInteger(SettingSection, QStringLiteral("MaxFileSize"), DefaultMaxFileSize);
    LoadHostList();
    SaveHostList();
}

void TMainForm::LoadHostList() {
    HostListView->SetItems(DemoPoints(FTexts));
    if (Reg->ReadInteger(QStringLiteral("HostList"), QStringLiteral("Count"), 0) <= 0)
        return;
    for (const THostEntry& entry : ReadHostList(TMissingHostRows::Skip)) {
        if (HostListView->FindID(entry.ID) < 0)
            HostListView->AddItem(entry);
    }
    if (HostListView->count() > 0)
        HostListView->setCurrentRow(0);
}

bool TMainForm::SaveHostList() {
    return SaveHostItems(HostListView->Items());
}

bool TMainForm::SaveHostItems(const QList<THostEntry>& items) {
    if (WriteHostList(items))
        return true;
    qWarning("The host list cannot be stored; the stored list stays as it was");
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
    FAddPointForm->MaxFileSizeEdit->setText(QString::number(MaxFileSize));
    FAddPointForm->HostListView->SetItems(HostListView->Items());
    FAddPointForm->exec();
    HostListView->SetItems(FAddPointForm->HostListView->Items());
    SaveHostList();
}
