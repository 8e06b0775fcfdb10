#include "mosaiq/app/pictureslots.h"

#include "mosaiq/app/automationclient.h"
#include "mosaiq/texts/texttable.h"
#include "platform/window/windowembedding.h"
#include "desktop/startup/application.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcSlots, "halvorix.mosaiq.slots", QtWarningMsg)
} // namespace

TPictureSlots::TPictureSlots(QWidget& mainPanel, const TTextTable& texts, QObject* parent)
    : QObject(parent), FMainPanel(mainPanel), FTexts(texts),
      FCreateTimeoutMs(TAutomationClient::DefaultCreateTimeoutMs),
      FCallTimeoutMs(TAutomationClient::DefaultCallTimeoutMs), FShowFailure(&TApplication::ShowException) {}

TPictureSlots::~TPictureSlots() {
    TearDownFrom(0);
}

void TPictureSlots::SetTimeouts(int createTimeoutMs, int callTimeoutMs) {
    FCreateTimeoutMs = createTimeoutMs;
    FCallTimeoutMs = callTimeoutMs;
    for (const std::unique_ptr<TAutomationClient>& client : FSlots) {
        if (client)
            client->SetCallTimeout(callTimeoutMs);
    }
}

TAutomationClient* TPictureSlots::Client(int slot) const {
    return slot >= 0 && slot < SlotCount ? FSlots[slot].get() : nullptr;
}

int TPictureSlots::FilledCount() const {
    return int(std::count_if(FSlots.begin(), FSlots.end(), [](const auto& client) { return client != nullptr; }));
}

int TPictureSlots::FirstEmptySlot(int pictureCount) const {
    for (int slot = 0; slot < std::min(pictureCount, SlotCount); ++slot) {
        if (!FSlots[slot])
            return slot;
    }
    return -1;
}

quint32 TPictureSlots::PanelId() const {
    return platform::window::windowIdOf(&FMainPanel);
}

int TPictureSlots::ConnectHost(int row, int pictureCount, int maxFileSize) {
    pictureCount = std::clamp(pictureCount, 1, SlotCount);
    int slot = FirstEmptySlot(pictureCount);
    if (slot < 0) {
        // Every slot is filled: the first idle picture shows the host. A
        // client that cannot tell is given up, and its slot is filled anew.
        for (int candidate = 0; candidate < pictureCount && slot < 0; ++candidate) {
            const std::optional<int> connecting = FSlots[candidate]->Call(QStringLiteral("RemoteConnecting"));
            if (DropIfFailed(candidate))
                continue;
            if ((*connecting & 0xffff) == 0)
                slot = candidate;
        }
        if (slot < 0)
            slot = FirstEmptySlot(pictureCount);
        if (slot < 0)
            slot = 0;
        if (FSlots[slot]) {
            FSlots[slot]->Call(QStringLiteral("ConnectRemoteVideo"), {row});
            return DropIfFailed(slot) ? -1 : slot;
        }
    }
    if (!FillSlot(slot, row, maxFileSize))
        return -1;
    Layout(pictureCount);
    return slot;
}

bool TPictureSlots::FillSlot(int slot, int row, int maxFileSize) {
    QString error;
    std::unique_ptr<TAutomationClient> client =
        TAutomationClient::Connect(ProgId, InterfaceName, FCreateTimeoutMs, FCallTimeoutMs, &error);
    if (!client) {
        qCWarning(lcSlots, "no picture client for slot %d: %s", slot, qPrintable(error));
        FShowFailure(error);
        return false;
    }
    // The results are the client's business: a refused value leaves it its own.
    // Only a call that fails or does not come back gives the client up.
    const int panel = int(PanelId());
    bool answered = client->Call(QStringLiteral("RegisterParentWindow"), {panel}).has_value();
    for (int index = 0; answered && index < TTextTable::ClientTextCount; ++index) {
        answered =
            client->Call(QStringLiteral("UpdateResString"), {index, FTexts.Text(TTextTable::ClientTextFirst + index)})
                .has_value();
    }
    const QList<std::pair<QString, QVariantList>> setUp = {
        {QStringLiteral("UpdateInterFace"), {}},
        {QStringLiteral("SetRecordFolderName"), {RecordFolderBase + QString::number(slot)}},
        {QStringLiteral("SetStatusBarVisible"), {0}},
        {QStringLiteral("SetLeftPanelVisible"), {0}},
        {QStringLiteral("SetPZWVisible"), {1}},
        {QStringLiteral("SetRecordVideoMaxFileSize"), {maxFileSize}},
        {QStringLiteral("UpdateServerList"), {}},
        {QStringLiteral("ConnectRemoteVideo"), {row}},
    };
    for (const auto& [member, arguments] : setUp) {
        if (!answered)
            break;
        answered = client->Call(member, arguments).has_value();
    }
    if (!answered) {
        qCWarning(lcSlots, "the picture client for slot %d failed during its set-up", slot);
        client->Post(QStringLiteral("UnregisterParentWindow"), {panel});
        client->Disconnect();
        return false;
    }
    // Queued: the client must not be freed inside its own signal.
    connect(
        client.get(), &TAutomationClient::Vanished, this,
        [this, slot, vanished = QPointer<TAutomationClient>(client.get())] {
            if (!vanished || FSlots[slot].get() != vanished)
                return;
            qCWarning(lcSlots, "the picture client of slot %d ended", slot);
            TearDown(slot);
            emit SlotLost(slot);
        },
        Qt::QueuedConnection);
    FSlots[slot] = std::move(client);
    return true;
}

bool TPictureSlots::DropIfFailed(int slot) {
    if (!FSlots[slot] || !FSlots[slot]->IsFailed())
        return false;
    TearDown(slot);
    emit SlotLost(slot);
    return true;
}

void TPictureSlots::Layout(int pictureCount) {
    int columns = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    if (pictureCount == 1) {
        columns = 1;
        cellWidth = FMainPanel.width();
        cellHeight = FMainPanel.height();
    } else if (pictureCount == 4) {
        columns = 2;
        cellWidth = FMainPanel.width() / 2;
        cellHeight = FMainPanel.height() / 2;
    } else {
        return;
    }
    for (int slot = 0; slot < pictureCount; ++slot) {
        if (!FSlots[slot])
            continue;
        FSlots[slot]->Call(QStringLiteral("SetWindowPosition"),
                           {cellWidth * (slot % columns), cellHeight * (slot / columns), cellWidth, cellHeight});
        DropIfFailed(slot);
    }
}

void TPictureSlots::TearDown(int slot) {
    std::unique_ptr<TAutomationClient> client = std::move(FSlots[slot]);
    if (!client)
        return;
    // Stopping the recording first closes its file whole before the process ends.
    const int panel = int(PanelId());
    if (!client->IsFailed()) {
        client->Call(QStringLiteral("StopRecordVideo"));
        client->Call(QStringLiteral("DisconnectRemoteVideo"));
        client->Call(QStringLiteral("UnregisterParentWindow"), {panel});
    }
    if (client->IsFailed())
        client->Post(QStringLiteral("UnregisterParentWindow"), {panel});
    client->Disconnect();
}

void TPictureSlots::TearDownFrom(int firstSlot) {
    for (int slot = std::max(firstSlot, 0); slot < SlotCount; ++slot)
        TearDown(slot);
}

void TPictureSlots::UpdateClients(int maxFileSize) {
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (!FSlots[slot])
            continue;
        FSlots[slot]->Call(QStringLiteral("UpdateServerList"));
        FSlots[slot]->Call(QStringLiteral("SetRecordVideoMaxFileSize"), {maxFileSize});
        DropIfFailed(slot);
    }
}
