#pragma once

#include <QIcon>
#include <QString>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace platform::shell {
class ShellChangeNotifier;
class ShellChangeEvent;
} // namespace platform::shell

enum TDisplayMode { dmAsis, dmUppercase, dmLowercase };
enum TFolderOption { foNetworkNeighborhood = 0x1, foRecycleBin = 0x2, foVirtualFirst = 0x4 };
Q_DECLARE_FLAGS(TFolderOptions, TFolderOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFolderOptions)
enum TFolderType : quint8 {
    ftFolder = 0,
    ftNetworkNeighborhood = 1,
    ftRecycleBin = 2,
    ftMyComputer = 3,
    ftDesktop = 4,
    ftNetworkItem = 5,
};

// The data of every tree node, made with the node and freed with it.
struct TFolderNode {
    // The item's file-system path; "\" for the network neighbourhood, "\" and its name for its members, empty
    // for My Computer and the recycle bin.
    QString Path;
    // The item's name in its parent; node texts are made from it.
    QString DisplayName;
    bool HasParent = false;
    // The folder listed to fill the node: its own path, the desktop folder for the root, the trash folder for
    // the recycle bin; empty where nothing is listed (My Computer lists the record volumes).
    QString ShellFolder;
    TFolderType FolderType = ftFolder;
};

// A shell item on its way to becoming a node.
struct TShellItem {
    QString ParsingName;
    QString InFolderName;
    QString Folder;
    // False for the virtual items (My Computer, the recycle bin, the network neighbourhood): they get a node only
    // where they are added explicitly.
    bool FileSystem = true;
    bool HasSubFolders = false;
    QIcon Icon;
};

// A special folder: its file-system path (empty when it has none), its name and icons.
struct TPathInfo {
    QString Path;
    QString FolderName;
    QIcon Icon;
    QIcon OpenIcon;
};

enum TSpecialFolder { sfDesktop, sfDrives, sfNetwork, sfBitBucket };

using TFolderChangeEvent = std::function<void(QObject* Sender, const QString& Path)>;
using TFolderRenameEvent = std::function<void(QObject* Sender, const QString& Path1, const QString& Path2)>;
using TDriveChangeEvent = std::function<void(QObject* Sender, const QString& Drive)>;
using TEndSessionQueryEvent = std::function<void(QObject* Sender, bool& CanEndSession)>;

// A tree of the desktop's folders: the desktop folder at the root, My Computer with the record volumes as its
// drives, and, as FolderOptions ask, the network neighbourhood (an empty special node) and the recycle bin (the
// trash). Branches are filled when they are first opened; folders created, removed and renamed in filled
// branches and volumes that come and go are followed while the tree is active. Paths compare exactly, as the
// file systems do. Drives are named by their root paths (OnDriveChanged gives the root).
//
// Main thread only: change notifications arrive as event 1026 through its event loop.
class TFolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TFolderTree(QWidget* parent = nullptr);
    ~TFolderTree() override;

    bool Active() const { return FActive; }
    void SetActive(bool active);
    TFolderOptions FolderOptions() const { return FFolderOptions; }
    void SetFolderOptions(TFolderOptions options);
    TDisplayMode DisplayMode() const { return FDisplayMode; }
    void SetDisplayMode(TDisplayMode mode);

    TFolderChangeEvent OnFolderCreated, OnFolderRemoved;
    TFolderRenameEvent OnFolderRenamed;
    TDriveChangeEvent OnDriveChanged;
    TEndSessionQueryEvent OnEndSessionQuery;

    // Raises "Could not register SHChangeNotify" (std::runtime_error) when folder changes cannot be followed.
    void Activate();
    void Deactivate();
    void ShowDesktop();
    void ShowRecycleBin();
    void ShowNetHood();

    QString GetDirectory() const;
    void SetDirectory(const QString& path);
    // The node's file-system path; empty for no node and for the network neighbourhood, its members, the
    // recycle bin and My Computer.
    QString GetPath(QTreeWidgetItem* node) const;
    // The node of an absolute path (or "\", the network neighbourhood), filling branches on the way unless
    // noExpanding; without noExpanding a path partly found gives its deepest node found. None, and the selection
    // cleared, for an empty or relative path and for a path on no drive.
    QTreeWidgetItem* FindPath(const QString& path, bool noExpanding);
    QTreeWidgetItem* CreateFolderNode(const TShellItem& item, QTreeWidgetItem* parent, bool force);
    // Fills node with its sub-folders; true when at least one node was added.
    bool AttachFolders(QTreeWidgetItem* node);
    // The data of a node of this tree; none for no node.
    static TFolderNode* FolderNode(QTreeWidgetItem* node);

    QTreeWidgetItem* GetDesktopNode() const;
    QTreeWidgetItem* GetMyComputerNode() const { return GetSpecialNode(ftMyComputer); }
    QTreeWidgetItem* GetNetHoodNode() const { return GetSpecialNode(ftNetworkNeighborhood); }
    QTreeWidgetItem* GetBitBucketNode() const { return GetSpecialNode(ftRecycleBin); }

    void CheckPath();
    // Refreshes the drive node of the volume whose root is drive: its children are dropped (to be filled again)
    // and its text renewed when its caption changed, or always with force.
    void DriveChanged(QObject* Sender, const QString& drive, bool force);
    void FreeChildren(QTreeWidgetItem* node);

    TPathInfo fGetSpecialFolder(TSpecialFolder folder) const;
    TPathInfo fGetNetHood() const { return fGetSpecialFolder(sfNetwork); }

    // Answers the session's end: true (and change notifications ended) unless OnEndSessionQuery says no.
    // The application's commit-data request asks it.
    bool QueryEndSession();
    bool ChangeNotifyRegistered() const { return FNotifier != nullptr; }

protected:
    bool event(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RegisterChangeNotify();
    void DeregisterChangeNotify();
    void MessageProc(const platform::shell::ShellChangeEvent& change);
    void TFolderTreeExpanding(QTreeWidgetItem* node);
    QTreeWidgetItem* GetSpecialNode(TFolderType type) const;
    QString CasedText(const QString& displayName) const;
    void ApplyDisplayMode(QTreeWidgetItem* node);
    void DeleteNode(QTreeWidgetItem* node);
    void ForgetWatches(QTreeWidgetItem* node);
    void WatchFolderOf(QTreeWidgetItem* node);
    QTreeWidgetItem* FindChildByPath(QTreeWidgetItem* parent, const QString& path) const;
    QTreeWidgetItem* DriveNodeOf(const QString& path);
    void FolderCreated(const QString& path);
    void FolderRemoved(const QString& path);
    void MediaChanged(const QString& root, bool arrived);

    bool FActive = false;
    QString FDesktopPath;
    QString FNetHoodPath;
    TFolderOptions FFolderOptions;
    TDisplayMode FDisplayMode = dmAsis;
    std::unique_ptr<platform::shell::ShellChangeNotifier> FNotifier;
};
