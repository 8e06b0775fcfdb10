#pragma once

#include <QDBusPendingCall>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace mosaiq {

class TAutomationClient;
class TTextTable;

// The picture slots of the main window: up to sixteen picture clients, one
// single-window client process each, of which the first picture count (1 or
// 4, kept by the main window) are used. Each client's window is a child of the picture panel and is laid
// out as one picture filling the panel or as a 2 x 2 grid.
//
// A slot holds a client only once the client was made and answered its
// set-up. A client whose call fails or times out, or whose process leaves the
// bus, is given up at once and its slot emptied, so that one dead picture
// never takes the others down. A held client's process that stops answering
// the keep-alive is ended as well, since it could not act on its release.
//
// Main thread only. No member waits for a client: calls go out as pending
// calls with the clients' time-outs, and a connect goes on from the event
// loop as its answers or time-outs come, ending with ConnectFinished. Only
// the destructor, when the program ends, waits for the releases still
// unanswered, each for at most the call time-out.
class TPictureSlots : public QObject {
    Q_OBJECT
public:
    static constexpr int SlotCount = 16;
    static inline const QString ProgId = QStringLiteral("Unilet.VtOrvaneClient");
    static inline const QString InterfaceName = QStringLiteral("Unilet.IVtOrvaneClient");
    // The record folder of slot n is this name with n appended in decimal.
    static inline const QString RecordFolderBase = QStringLiteral("Vantrell VData5");
    // How often a held client's process is asked whether it still answers, and
    // how long it may take: a picture that stopped is closed within their sum.
    static constexpr int KeepAliveIntervalMs = 1000;
    static constexpr int KeepAliveDeadlineMs = 2000;

    // mainPanel: the window the pictures are children of; it outlives the slots.
    TPictureSlots(QWidget& mainPanel, const TTextTable& texts, QObject* parent = nullptr);
    ~TPictureSlots() override;

    // Shows host row in a picture: a new client in the first empty slot below
    // pictureCount, else the first idle client of those, else slot 0.
    // ConnectFinished follows with the slot used. False, and nothing done,
    // while an earlier connect is still under way.
    bool ConnectHost(int row, int pictureCount, int maxFileSize);
    bool Connecting() const { return FConnecting; }

    // Places every client below pictureCount in its cell of the panel: one
    // cell for 1, a 2 x 2 grid for 4, nothing for any other count.
    void Layout(int pictureCount);

    // Stops the recording, disconnects, gives the window back and releases
    // the client, all sent without waiting; the slot is empty at once. A
    // client still being made or set up for the slot is sent nothing more
    // than its release, once it has answered what was already sent.
    void TearDown(int slot);
    void TearDownFrom(int firstSlot);

    // After the host list or the size limit changed: every client re-reads both.
    void UpdateClients(int maxFileSize);

    TAutomationClient* Client(int slot) const;
    int FilledCount() const;

    // Time-outs of client creation and of each call, the latter also for the clients held; tests shorten them.
    void SetTimeouts(int createTimeoutMs, int callTimeoutMs);
    // Where the failure to make a client is shown (a message box by default).
    void SetFailureSink(std::function<void(const QString&)> sink) { FShowFailure = std::move(sink); }

signals:
    // A slot was emptied because its client failed, or its process ended or stopped answering.
    void SlotLost(int slot);
    // A connect ended: the slot that shows the host, or -1 when no client could be made or it failed.
    void ConnectFinished(int slot);

private:
    int FirstEmptySlot(int pictureCount) const;
    void FillSlot(int slot, int row, int maxFileSize);
    // The set-up calls of the new client, sent at once; the server runs them in
    // order. The host row follows once they have answered and the slot is
    // still wanted.
    void SetUpClient(int slot, int row, int maxFileSize);
    // row: the host still to be shown, or -1 once it was asked for.
    void SetUpAnswered(int slot, int row, bool answered);
    void GiveUpNewClient(int slot);
    // Puts the client that answered its whole set-up in its slot.
    void Install(int slot);
    // The client of the slot stopped answering: its process is ended and the slot emptied.
    void CloseStopped(int slot, const TAutomationClient* client);
    // Asks the clients from slot candidate on whether they are connected; the first idle one shows row.
    void FindIdleSlot(int candidate, int row, int maxFileSize);
    void ConnectInto(int slot, int row);
    void FinishConnect(int slot);
    // Gives up the client of the slot when it is client and has failed; true when it did.
    bool DropIfFailed(int slot, const TAutomationClient* client);
    // Tears the client down without waiting for it (see TearDown).
    void LetGo(std::unique_ptr<TAutomationClient> client);
    // Releases the client without waiting and without sending it anything else.
    void Release(std::unique_ptr<TAutomationClient> client);
    quint32 PanelId() const;

    QWidget& FMainPanel;
    const TTextTable& FTexts;
    std::array<std::unique_ptr<TAutomationClient>, SlotCount> FSlots;
    bool FConnecting = false;
    int FPictureCount = 1;
    // The client being made and set up for a slot, the calls of its set-up
    // still unanswered, and whether the slot was torn down meanwhile.
    std::unique_ptr<TAutomationClient> FNewClient;
    int FNewSlot = -1;
    int FSetUpCallsLeft = 0;
    bool FSetUpFailed = false;
    bool FNewTornDown = false;
    // Releases sent and not yet answered; the program waits for them when it ends.
    QList<QDBusPendingCall> FReleases;
    int FCreateTimeoutMs;
    int FCallTimeoutMs;
    std::function<void(const QString&)> FShowFailure;
};

} // namespace mosaiq
