/*
 * Fills a fixed set of slots with picture clients, which are other processes driven by
 * asynchronous calls. ConnectHost takes an empty slot and has a client made, set up, connected and
 * installed there; with no slot empty it looks for an idle client, and failing that uses slot 0.
 * One attempt runs at a time, and its paths end in FinishConnect. Slots can change between a call
 * and its answer, so the answers check that the slot still holds the client they were sent to.
 * Clients leave through LetGo or Release, whose pending calls the destructor waits for.
 */
#include "mosaiq/app/pictureslots.h"

#include "mosaiq/app/automationclient.h"
#include "mosaiq/texts/texttable.h"
#include "platform/window/windowembedding.h"
#include "desktop/startup/application.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace mosaiq {

namespace {
Q_LOGGING_CATEGORY(lcSlots, "halvorix.mosaiq.slots", QtWarningMsg)
} // namespace

TPictureSlots::TPictureSlots(QWidget& mainPanel, const TTextTable& texts, QObject* parent)
    : QObject(parent), FMainPanel(mainPanel), FTexts(texts),
      FCreateTimeoutMs(TAutomationClient::DefaultCreateTimeoutMs),
      FCallTimeoutMs(TAutomationClient::DefaultCallTimeoutMs), FShowFailure(&TApplication::ShowException) {}

TPictureSlots::~TPictureSlots() {
    TearDownFrom(0);
    // A client still being made is not in a slot yet, so TearDownFrom does not reach it.
    if (FNewClient)
        LetGo(std::move(FNewClient));
    // The program ends: what was sent to the clients must reach them before its bus connection goes.
    for (QDBusPendingCall& release : FReleases)
        release.waitForFinished();
}

// The create limit counts from the next client made; the call limit also reaches the installed
// clients at once.
void TPictureSlots::SetTimeouts(int createTimeoutMs, int callTimeoutMs) {
    FCreateTimeoutMs = createTimeoutMs;
    FCallTimeoutMs = callTimeoutMs;
    for (const std::unique_ptr<TAutomationClient>& client : FSlots) {
        if (client)
            client->SetCallTimeout(callTimeoutMs);
    }
}

// A slot number out of range gives null, as an empty slot does. The slot keeps ownership, so a
// caller must not hold the pointer across events without guarding it.
TAutomationClient* TPictureSlots::Client(int slot) const {
    return slot >= 0 && slot < SlotCount ? FSlots[slot].get() : nullptr;
}

int TPictureSlots::FilledCount() const {
    return int(std::count_if(FSlots.begin(), FSlots.end(), [](const auto& client) { return client != nullptr; }));
}

// Gives the lowest empty slot below the count, or -1 when these are full. A count above SlotCount
// is cut to it.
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

bool TPictureSlots::ConnectHost(int row, int pictureCount, int maxFileSize) {
    // One attempt at a time, because the client being made, its slot and its count of open calls
    // are held in single members.
    if (FConnecting)
        return false;
    FConnecting = true;
    FPictureCount = std::clamp(pictureCount, 1, SlotCount);
    const int slot = FirstEmptySlot(FPictureCount);
    if (slot >= 0)
        FillSlot(slot, row, maxFileSize);
    else
        FindIdleSlot(0, row, maxFileSize);
    // The attempt has begun; its outcome comes with ConnectFinished.
    return true;
}

// Asks one client at a time, and each answer leads on to the next slot, so the window is not
// blocked. With four pictures, slots 0 to 3 are asked in order and the first idle one takes the
// host.
void TPictureSlots::FindIdleSlot(int candidate, int row, int maxFileSize) {
    if (candidate >= FPictureCount) {
        // No client is idle: a slot emptied on the way is filled anew, else slot 0 shows the host.
        if (const int empty = FirstEmptySlot(FPictureCount); empty >= 0)
            FillSlot(empty, row, maxFileSize);
        else
            ConnectInto(0, row);
        return;
    }
    const QPointer<TAutomationClient> client = FSlots[candidate].get();
    if (!client) {
        FindIdleSlot(candidate + 1, row, maxFileSize);
        return;
    }
    // A client that cannot tell is given up, and its slot is filled anew.
    client->CallAsync(QStringLiteral("RemoteConnecting"), {}, this,
                      [this, candidate, row, maxFileSize, client](std::optional<int> connecting) {
                          // Only the low 16 bits of the answer count: 0x10000 is idle, 1 is not.
                          // The client must also still be in its slot, as the slot may have been
                          // emptied or refilled while the call was out.
                          const bool idle =
                              client && FSlots[candidate].get() == client && connecting && (*connecting & 0xffff) == 0;
                          DropIfFailed(candidate, client);
                          if (idle)
                              ConnectInto(candidate, row);
                          else
                              FindIdleSlot(candidate + 1, row, maxFileSize);
                      });
}

void TPictureSlots::ConnectInto(int slot, int row) {
    const QPointer<TAutomationClient> client = FSlots[slot].get();
    // The slot may be empty by now. The attempt must still be finished, or FConnecting would stay
    // set and block later ones.
    if (!client) {
        FinishConnect(-1);
        return;
    }
    client->CallAsync(QStringLiteral("ConnectRemoteVideo"), {row}, this,
                      [this, slot, client](std::optional<int> result) {
                          const bool dropped = DropIfFailed(slot, client);
                          // The value of the answer does not matter, only that one came and that
                          // the same client still holds the slot. A change from four pictures to
                          // one during the call makes slot 2 report -1.
                          FinishConnect(result && !dropped && FSlots[slot].get() == client ? slot : -1);
                      });
}

// The flag is cleared before the signal, so a receiver may start the next attempt from its
// handler.
void TPictureSlots::FinishConnect(int slot) {
    FConnecting = false;
    emit ConnectFinished(slot);
}

// The slot stays empty while its client is made. FNewSlot marks it as taken meanwhile, so that
// TearDown can record in FNewTornDown that the client is no longer wanted.
void TPictureSlots::FillSlot(int slot, int row, int maxFileSize) {
    FNewSlot = slot;
    FNewTornDown = false;
    TAutomationClient::ConnectAsync(
        ProgId, InterfaceName, FCreateTimeoutMs, FCallTimeoutMs, this,
        [this, slot, row, maxFileSize](std::unique_ptr<TAutomationClient> client, const QString& error) {
            if (!client) {
                qCWarning(lcSlots, "no picture client for slot %d: %s", slot, qPrintable(error));
                FNewSlot = -1;
                FShowFailure(error);
                FinishConnect(-1);
                return;
            }
            FNewClient = std::move(client);
            // The slot was torn down while the client was being created, so the set-up is not even
            // started.
            if (FNewTornDown)
                GiveUpNewClient(slot);
            else
                SetUpClient(slot, row, maxFileSize);
        });
}

void TPictureSlots::SetUpClient(int slot, int row, int maxFileSize) {
    QList<std::pair<QString, QVariantList>> setUp = {{QStringLiteral("RegisterParentWindow"), {int(PanelId())}}};
    // The client numbers its texts from 0: its text 3 is the table's ClientTextFirst + 3.
    for (int index = 0; index < TTextTable::ClientTextCount; ++index)
        setUp.append({QStringLiteral("UpdateResString"), {index, FTexts.Text(TTextTable::ClientTextFirst + index)}});
    // The slot number is added to the folder name, so clients in different slots are given
    // different folders.
    setUp << std::pair{QStringLiteral("UpdateInterFace"), QVariantList{}}
          << std::pair{QStringLiteral("SetRecordFolderName"), QVariantList{RecordFolderBase + QString::number(slot)}}
          << std::pair{QStringLiteral("SetStatusBarVisible"), QVariantList{0}}
          << std::pair{QStringLiteral("SetLeftPanelVisible"), QVariantList{0}}
          << std::pair{QStringLiteral("SetPZWVisible"), QVariantList{1}}
          << std::pair{QStringLiteral("SetRecordVideoMaxFileSize"), QVariantList{maxFileSize}}
          << std::pair{QStringLiteral("UpdateServerList"), QVariantList{}};
    // The results are the client's business: a refused value leaves it its own.
    // Only a call that fails or does not come back gives the client up.
    FSetUpCallsLeft = int(setUp.size());
    // Counter and flag are set before the first call goes out, because the answers change both.
    FSetUpFailed = false;
    for (const auto& [member, arguments] : setUp) {
        FNewClient->CallAsync(member, arguments, this, [this, slot, row](std::optional<int> result) {
            SetUpAnswered(slot, row, result.has_value());
        });
    }
}

// Counts down the open calls and acts on the last answer, even if an earlier one failed. It serves
// two rounds: with row 5, the set-up answers lead to one more call, ConnectRemoteVideo, whose
// answer comes back here with row -1 and leads to Install.
void TPictureSlots::SetUpAnswered(int slot, int row, bool answered) {
    FSetUpFailed = FSetUpFailed || !answered;
    if (--FSetUpCallsLeft > 0)
        return;
    // A slot that has been filled meanwhile also ends the attempt; installing over it would
    // destroy its client without the orderly release.
    if (FSetUpFailed || FNewTornDown || FSlots[slot]) {
        GiveUpNewClient(slot);
        return;
    }
    if (row < 0) {
        Install(slot);
        return;
    }
    // Asked for only now: a slot torn down meanwhile must not open a camera connection for nothing.
    FSetUpCallsLeft = 1;
    FNewClient->CallAsync(QStringLiteral("ConnectRemoteVideo"), {row}, this,
                          [this, slot](std::optional<int> result) { SetUpAnswered(slot, -1, result.has_value()); });
}

void TPictureSlots::GiveUpNewClient(int slot) {
    // Taken out of FNewClient first, so that the member is free again when FinishConnect allows
    // another attempt.
    std::unique_ptr<TAutomationClient> client = std::move(FNewClient);
    FNewSlot = -1;
    qCWarning(lcSlots, "the picture client for slot %d failed or was given up while it was made", slot);
    // A client that answered takes its release as the end of what it was sent; one that failed may never get to
    // it and is only posted the return of its window as well.
    if (client->IsFailed())
        LetGo(std::move(client));
    else
        Release(std::move(client));
    FinishConnect(-1);
}

void TPictureSlots::Install(int slot) {
    std::unique_ptr<TAutomationClient> client = std::move(FNewClient);
    FNewSlot = -1;
    // The handlers below compare this guarded pointer with the slot, and it turns null once the
    // client is freed.
    const QPointer<TAutomationClient> installed = client.get();
    // Queued: the client must not be freed inside its own signal.
    connect(
        client.get(), &TAutomationClient::Vanished, this,
        [this, slot, installed] {
            // The queued call may arrive after the slot has been emptied or refilled; without this
            // test it would tear down the successor.
            if (!installed || FSlots[slot].get() != installed)
                return;
            qCWarning(lcSlots, "the picture client of slot %d ended", slot);
            TearDown(slot);
            emit SlotLost(slot);
        },
        Qt::QueuedConnection);
    connect(
        client.get(), &TAutomationClient::StoppedAnswering, this,
        [this, slot, installed] { CloseStopped(slot, installed); }, Qt::QueuedConnection);
    // Started after both signals are connected, so a report that follows from it finds its
    // handler.
    client->KeepAlive(KeepAliveIntervalMs, KeepAliveDeadlineMs);
    FSlots[slot] = std::move(client);
    // Follows the move into the slot, since Layout sends positions to the clients it finds there;
    // this gives the new one its cell.
    Layout(FPictureCount);
    FinishConnect(slot);
}

// The process is ended here because a client that no longer answers may not act on its release.
// The slot is emptied before SlotLost, so receivers find it free.
void TPictureSlots::CloseStopped(int slot, const TAutomationClient* client) {
    if (!client || FSlots[slot].get() != client)
        return;
    qCWarning(lcSlots, "the picture client of slot %d stopped answering and is closed", slot);
    std::unique_ptr<TAutomationClient> stopped = std::move(FSlots[slot]);
    stopped->EndProcess();
    LetGo(std::move(stopped));
    emit SlotLost(slot);
}

// True means that this call emptied the slot. If several open calls to one client fail, the first
// answer drops it and the others find it gone, so SlotLost is emitted once for it.
bool TPictureSlots::DropIfFailed(int slot, const TAutomationClient* client) {
    if (!client || FSlots[slot].get() != client || !client->IsFailed())
        return false;
    TearDown(slot);
    emit SlotLost(slot);
    return true;
}

// Slots fill the grid row by row, and halves are rounded down: a panel of 582 x 549 with four
// pictures has cells of 291 x 274, with slot 2 at (0, 274) and slot 3 at (291, 274). Counts other
// than 1 and 4 change nothing.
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
    // Kept for an attempt still under way: its search for an idle client and its final layout use
    // the new count.
    FPictureCount = pictureCount;
    for (int slot = 0; slot < pictureCount; ++slot) {
        const QPointer<TAutomationClient> client = FSlots[slot].get();
        if (!client)
            continue;
        client->CallAsync(QStringLiteral("SetWindowPosition"),
                          {cellWidth * (slot % columns), cellHeight * (slot / columns), cellWidth, cellHeight}, this,
                          [this, slot, client](std::optional<int>) { DropIfFailed(slot, client); });
    }
}

// Empties a slot without a signal; callers that lose a client unasked emit SlotLost themselves.
void TPictureSlots::TearDown(int slot) {
    // The slot's client may still be in the making. The flag makes its set-up end in
    // GiveUpNewClient instead of Install.
    if (slot == FNewSlot)
        FNewTornDown = true;
    if (std::unique_ptr<TAutomationClient> client = std::move(FSlots[slot]))
        LetGo(std::move(client));
}

void TPictureSlots::LetGo(std::unique_ptr<TAutomationClient> client) {
    // Sent in order without waiting: the client stops its recording, closing
    // the file whole, before the release ends its process. A failed client
    // is only posted its window's return and its release.
    const int panel = int(PanelId());
    if (client->IsFailed()) {
        client->Post(QStringLiteral("UnregisterParentWindow"), {panel});
    } else {
        client->CallAsync(QStringLiteral("StopRecordVideo"), {}, this);
        client->CallAsync(QStringLiteral("DisconnectRemoteVideo"), {}, this);
        client->CallAsync(QStringLiteral("UnregisterParentWindow"), {panel}, this);
    }
    Release(std::move(client));
}

// The client object is freed on return, while its pending release stays in FReleases for the
// destructor to wait on. Finished ones are removed first, so the list does not grow with each
// client.
void TPictureSlots::Release(std::unique_ptr<TAutomationClient> client) {
    FReleases.removeIf([](const QDBusPendingCall& release) { return release.isFinished(); });
    FReleases.append(client->ReleaseAsync());
}

// A negative start counts as 0, and one at or beyond SlotCount does nothing.
void TPictureSlots::TearDownFrom(int firstSlot) {
    for (int slot = std::max(firstSlot, 0); slot < SlotCount; ++slot)
        TearDown(slot);
}

void TPictureSlots::UpdateClients(int maxFileSize) {
    for (int slot = 0; slot < SlotCount; ++slot) {
        const QPointer<TAutomationClient> client = FSlots[slot].get();
        if (!client)
            continue;
        // Both calls share this check, so a failure of either drops the client.
        const auto dropIfFailed = [this, slot, client](std::optional<int>) { DropIfFailed(slot, client); };
        client->CallAsync(QStringLiteral("UpdateServerList"), {}, this, dropIfFailed);
        client->CallAsync(QStringLiteral("SetRecordVideoMaxFileSize"), {maxFileSize}, this, dropIfFailed);
    }
}

} // namespace mosaiq
