#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QWidget;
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
// never takes the others down.
//
// Main thread only; every member blocks for at most the clients' time-outs.
class TPictureSlots : public QObject {
    Q_OBJECT
public:
    static constexpr int SlotCount = 16;
    static inline const QString ProgId = QStringLiteral("Unilet.VtOrvaneClient");
    static inline const QString InterfaceName = QStringLiteral("Unilet.IVtOrvaneClient");
    // The record folder of slot n is this name with n appended in decimal.
    static inline const QString RecordFolderBase = QStringLiteral("Vantrell VData5");

    // mainPanel: the window the pictures are children of; it outlives the slots.
    TPictureSlots(QWidget& mainPanel, const TTextTable& texts, QObject* parent = nullptr);
    ~TPictureSlots() override;

    // Shows host row in a picture: a new client in the first empty slot below
    // pictureCount, else the first idle client of those, else slot 0. The
    // slot used, or -1 when no client could be made or it failed.
    int ConnectHost(int row, int pictureCount, int maxFileSize);

    // Places every client below pictureCount in its cell of the panel: one
    // cell for 1, a 2 x 2 grid for 4, nothing for any other count.
    void Layout(int pictureCount);

    // Stops the recording, disconnects, gives the window back and releases
    // the client; a failed client is given up without waiting for it.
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
    // A slot was emptied because its client failed or its process ended.
    void SlotLost(int slot);

private:
    int FirstEmptySlot(int pictureCount) const;
    bool FillSlot(int slot, int row, int maxFileSize);
    // Gives up the client of the slot when it has failed; true when it did.
    bool DropIfFailed(int slot);
    quint32 PanelId() const;

    QWidget& FMainPanel;
    const TTextTable& FTexts;
    std::array<std::unique_ptr<TAutomationClient>, SlotCount> FSlots;
    int FCreateTimeoutMs;
    int FCallTimeoutMs;
    std::function<void(const QString&)> FShowFailure;
};
