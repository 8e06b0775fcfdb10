/*
 * Shows a lazily filled folder tree and keeps it in step with the file system. Activation builds
 * the desktop root and the special nodes, then starts the notifier; opening a branch lists its
 * folder one level deep. A notifier event enters through event(), is sorted by MessageProc,
 * changes the nodes and then reaches the owner's handler. Nodes carry two state flags, one for
 * having been listed and one for being watched, which listing, refreshing and deleting must keep
 * true to the facts. Nodes are therefore made by CreateFolderNode and, while the notifier runs,
 * removed by DeleteNode, which gives their watches back first.
 */
#include "desktop/ui/foldertree.h"

#include "platform/shell/recordvolumes.h"
#include "platform/shell/shellchangeevent.h"
#include "platform/shell/shellchangenotifier.h"
#include "platform/shell/specialfolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSessionManager>
#include <QTreeWidgetItemIterator>

#include <optional>
#include <stdexcept>

using platform::shell::RecordVolume;
using platform::shell::RecordVolumes;
using platform::shell::ShellChange;
using platform::shell::ShellChangeEvent;
using platform::shell::ShellChangeNotifier;
using platform::shell::SpecialFolders;

namespace {

// File-system paths here start with a slash, so a backslash can never collide with one; a network
// member named srv gets the path \srv.
const QString NetHoodPath = QStringLiteral("\\");

class TFolderTreeItem final : public QTreeWidgetItem {
public:
    // UserType is the mark ItemOf tests before it casts, so an item made any other way is not
    // taken for one of these.
    TFolderTreeItem() : QTreeWidgetItem(UserType) {}

    TFolderNode Node;
    // Its folder has been listed into it.
    bool Filled = false;
    // Its folder is watched for changes.
    bool Watched = false;

    // Siblings sort with the special folders first, the rest by their texts without regard to case.
    bool operator<(const QTreeWidgetItem& other) const override {
        // The cast is unchecked and relies on siblings all coming from CreateFolderNode.
        const auto& otherNode = static_cast<const TFolderTreeItem&>(other).Node;
        const bool special = IsSpecial(Node.FolderType);
        // Two special nodes are never less than each other in either direction, which keeps the
        // ordering consistent for the sort.
        if (special || IsSpecial(otherNode.FolderType))
            return special && !IsSpecial(otherNode.FolderType);
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }

private:
    // The range depends on the numbering of TFolderType: values 1 to 3 are special, while ftFolder
    // (0), ftDesktop (4) and ftNetworkItem (5) fall outside. Renumbering the enum changes the sort
    // order.
    static bool IsSpecial(TFolderType type) { return type >= ftNetworkNeighborhood && type <= ftMyComputer; }
};

TFolderTreeItem* ItemOf(QTreeWidgetItem* node) {
    return node && node->type() == QTreeWidgetItem::UserType ? static_cast<TFolderTreeItem*>(node) : nullptr;
}

// The root already ends in a slash, so "/" and "home" give "/home", not "//home"; "/home" and
// "ann" give "/home/ann". Nodes are found by exact path, so a doubled slash would make them
// unfindable.
QString ChildPath(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// For "/home/ann" the last slash is at 5 and the result is "/home"; for "/home" it is at 0 and the
// result is "/", as it is for a path without a slash.
QString ParentPath(const QString& path) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? QStringLiteral("/") : path.left(cut);
}

// Stops at the first entry found. The filters match those in AttachFolders, so a folder holding
// just hidden sub-folders still gets its expand arrow.
bool HasSubFolders(const QString& folder) {
    return QDirIterator(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).hasNext();
}

TShellItem FolderItem(const QString& path, const QString& name, const QIcon& icon) {
    return {path, name, path, true, HasSubFolders(path), icon};
}

// Asks for the volume list anew on each call, so the answer reflects what is mounted now; no value
// means no volume has exactly this root.
std::optional<RecordVolume> VolumeOf(const QString& root) {
    for (const RecordVolume& volume : RecordVolumes::list()) {
        if (volume.root == root)
            return volume;
    }
    return std::nullopt;
}

} // namespace

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemExpanded, this, &TFolderTree::TFolderTreeExpanding);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            // The owner is asked in any case, but a refusal can cancel the logout only when the
            // session manager permits interaction. Permission obtained that way is handed back
            // with release.
            if (!QueryEndSession() && manager.allowsInteraction()) {
                manager.cancel();
                manager.release();
            }
        });
    }
}

TFolderTree::~TFolderTree() {
    // Stops the notifier and drops its queued events before the nodes go, while the members they
    // use still exist.
    Deactivate();
}

TFolderNode* TFolderTree::FolderNode(QTreeWidgetItem* node) {
    TFolderTreeItem* item = ItemOf(node);
    return item ? &item->Node : nullptr;
}

void TFolderTree::SetActive(bool active) {
    if (active)
        Activate();
    else
        Deactivate();
}

void TFolderTree::SetFolderOptions(TFolderOptions options) {
    if (options == FFolderOptions)
        return;
    FFolderOptions = options;
    // An inactive tree just stores the options, and Activate applies them. On an active tree
    // foVirtualFirst affects nodes added from now on; those already present keep their places.
    if (FActive) {
        ShowRecycleBin();
        ShowNetHood();
    }
}

void TFolderTree::SetDisplayMode(TDisplayMode mode) {
    if (mode == FDisplayMode)
        return;
    FDisplayMode = mode;
    if (FActive && GetDesktopNode())
        ApplyDisplayMode(GetDesktopNode());
}

// Works on a copy of the name, so DisplayName keeps its original case and going back to dmAsis
// restores it.
QString TFolderTree::CasedText(const QString& displayName) const {
    switch (FDisplayMode) {
    case dmUppercase:
        return displayName.toUpper();
    case dmLowercase:
        return displayName.toLower();
    case dmAsis:
        break;
    }
    return displayName;
}

void TFolderTree::ApplyDisplayMode(QTreeWidgetItem* node) {
    node->setText(0, CasedText(FolderNode(node)->DisplayName));
    for (int i = 0; i < node->childCount(); ++i)
        ApplyDisplayMode(node->child(i));
}

// The nodes are built before the notifier exists, so WatchFolderOf does nothing during this first
// fill; RegisterChangeNotify then goes over the filled nodes and watches them. ApplyDisplayMode
// has to follow ShowDesktop, which sets two of the texts uncased.
void TFolderTree::Activate() {
    if (FActive)
        return;
    FActive = true;
    ShowDesktop();
    ShowRecycleBin();
    ShowNetHood();
    if (GetDesktopNode())
        ApplyDisplayMode(GetDesktopNode());
    RegisterChangeNotify();
    if (GetDesktopNode())
        scrollToItem(GetDesktopNode(), QAbstractItemView::PositionAtTop);
}

void TFolderTree::Deactivate() {
    // With the notifier gone first, the root can be deleted directly, without unwatching node by
    // node. Deleting it frees the whole tree, and an empty tree gives a null pointer, which delete
    // accepts.
    DeregisterChangeNotify();
    delete GetDesktopNode();
    FActive = false;
}

TPathInfo TFolderTree::fGetSpecialFolder(TSpecialFolder folder) const {
    QFileIconProvider icons;
    auto info = [&icons](const QString& path, const QString& name, QAbstractFileIconProvider::IconType type) {
        const QIcon icon = icons.icon(type);
        return TPathInfo{path, name, icon, icon};
    };
    switch (folder) {
    case sfDesktop:
        return info(SpecialFolders::desktop(), QStringLiteral("Desktop"), QAbstractFileIconProvider::Desktop);
    case sfDrives:
        return info(QString(), QStringLiteral("My Computer"), QAbstractFileIconProvider::Computer);
    case sfNetwork:
        return info(QString(), QStringLiteral("Network Neighborhood"), QAbstractFileIconProvider::Network);
    case sfBitBucket:
        // The recycle bin is handled after the switch, so the function returns a value on every
        // path.
        break;
    }
    return info(SpecialFolders::trash(), QStringLiteral("Recycle Bin"), QAbstractFileIconProvider::Trashcan);
}

void TFolderTree::ShowDesktop() {
    setUpdatesEnabled(false);
    const TPathInfo desktopInfo = fGetSpecialFolder(sfDesktop);
    FDesktopPath = desktopInfo.Path;
    // Not a file-system item, so it needs force. Without a parent it goes in at top-level index 0,
    // the place GetDesktopNode reads.
    QTreeWidgetItem* desktop = CreateFolderNode(
        {desktopInfo.Path, desktopInfo.FolderName, desktopInfo.Path, false, true, desktopInfo.Icon}, nullptr, true);
    desktop->setText(0, desktopInfo.FolderName);
    *FolderNode(desktop) = {FDesktopPath, desktopInfo.FolderName, false, FDesktopPath, ftDesktop};

    const TPathInfo drives = fGetSpecialFolder(sfDrives);
    QTreeWidgetItem* computer =
        CreateFolderNode({QString(), drives.FolderName, QString(), false, true, drives.Icon}, desktop, true);
    computer->setText(0, drives.FolderName);
    *FolderNode(computer) = {QString(), drives.FolderName, true, QString(), ftMyComputer};

    // My Computer is already a child at this point, so the sort at the end of the listing puts it
    // ahead of the desktop's folders.
    AttachFolders(desktop);
    desktop->setExpanded(true);
    // My Computer has no children yet, so expanding it triggers TFolderTreeExpanding, which lists
    // the drives.
    computer->setExpanded(true);
    setUpdatesEnabled(true);
}

// Brings the tree into line with the option: adds the node when it is wanted and absent, removes
// it when it is unwanted, and otherwise changes nothing, so repeated calls are harmless.
void TFolderTree::ShowRecycleBin() {
    QTreeWidgetItem* desktop = GetDesktopNode();
    if (!desktop)
        return;
    QTreeWidgetItem* bin = GetBitBucketNode();
    if (!(FFolderOptions & foRecycleBin)) {
        if (bin)
            DeleteNode(bin);
        return;
    }
    if (bin)
        return;
    // Its items are not folders of the file system, so it shows no branches.
    const TPathInfo info = fGetSpecialFolder(sfBitBucket);
    bin = CreateFolderNode({QString(), info.FolderName, info.Path, false, false, info.Icon}, desktop, true);
    // CreateFolderNode has typed the node as a plain folder. Until the type is corrected,
    // GetBitBucketNode cannot find it and AttachFolders would list the trash as a branch.
    FolderNode(bin)->FolderType = ftRecycleBin;
}

void TFolderTree::ShowNetHood() {
    QTreeWidgetItem* desktop = GetDesktopNode();
    if (!desktop)
        return;
    QTreeWidgetItem* network = GetNetHoodNode();
    if (!(FFolderOptions & foNetworkNeighborhood)) {
        if (network)
            DeleteNode(network);
        return;
    }
    if (network)
        return;
    const TPathInfo info = fGetNetHood();
    network = CreateFolderNode({NetHoodPath, info.FolderName, QString(), false, false, info.Icon}, desktop, true);
    FolderNode(network)->FolderType = ftNetworkNeighborhood;
    FNetHoodPath = info.Path;
}

// Returns null when a virtual item is offered without force, so callers that do not force must
// check the result. The new node belongs to its parent, or to the tree when there is none.
QTreeWidgetItem* TFolderTree::CreateFolderNode(const TShellItem& item, QTreeWidgetItem* parent, bool force) {
    const TFolderNode* parentNode = FolderNode(parent);
    // Below the network node items count as real even when they are not file-system items, so they
    // need no force.
    const bool inNetwork =
        parentNode && (parentNode->FolderType == ftNetworkNeighborhood || parentNode->FolderType == ftNetworkItem);
    const bool isVirtual = !item.FileSystem && !inNetwork;
    // Opening a folder shows file-system folders only; virtual ones appear where they are added explicitly.
    if (isVirtual && !force)
        return nullptr;

    auto* node = new TFolderTreeItem;
    node->Node = {item.ParsingName, item.InFolderName, parent != nullptr, item.Folder, ftFolder};
    if (parentNode && parentNode->FolderType == ftNetworkNeighborhood) {
        node->Node.FolderType = ftNetworkItem;
        node->Node.Path = NetHoodPath + item.InFolderName;
    }
    // With foVirtualFirst each virtual node goes in at index 0, so the latest one ends on top:
    // after Activate the order is network, recycle bin, My Computer, then the folders.
    if (!parent)
        insertTopLevelItem(0, node);
    else if (isVirtual && (FFolderOptions & foVirtualFirst))
        parent->insertChild(0, node);
    else
        parent->addChild(node);
    node->setIcon(0, item.Icon);
    // The arrow must show on a node that has no children yet, because opening it is what fills it.
    node->setChildIndicatorPolicy(item.HasSubFolders ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    node->setText(0, CasedText(item.InFolderName));
    return node;
}

// Adds nodes without looking for ones already there, so call it on a node whose folders have not
// been listed; a second call would duplicate them.
bool TFolderTree::AttachFolders(QTreeWidgetItem* node) {
    TFolderTreeItem* item = ItemOf(node);
    if (!item)
        return false;
    const TFolderNode& data = item->Node;
    QFileIconProvider icons;
    // Override cursors are stacked, so this one must be matched by the restore at the end; an
    // early return in between would leave the wait cursor on.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The previous state is kept because callers such as ShowDesktop and MessageProc have already
    // switched updates off and must not have them switched on too soon.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);

    bool listed = true;
    int added = 0;
    if (data.FolderType == ftMyComputer) {
        const QIcon driveIcon = icons.icon(QAbstractFileIconProvider::Drive);
        for (const RecordVolume& volume : RecordVolumes::list()) {
            if (CreateFolderNode(FolderItem(volume.root, volume.caption, driveIcon), node, false))
                ++added;
        }
    } else if (data.FolderType == ftFolder || data.FolderType == ftDesktop) {
        const QString folder = data.ShellFolder;
        // Watched before it is listed, so that nothing made in between is missed.
        WatchFolderOf(node);
        // A folder that is missing leaves Filled false, so FolderCreated does not add to the node
        // as if its listing were complete.
        listed = !folder.isEmpty() && QFileInfo(folder).isDir();
        if (listed) {
            const QIcon folderIcon = icons.icon(QAbstractFileIconProvider::Folder);
            QDirIterator entries(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            while (entries.hasNext()) {
                entries.next();
                const QString path = ChildPath(folder, entries.fileName());
                if (CreateFolderNode(FolderItem(path, entries.fileName(), folderIcon), node, false))
                    ++added;
            }
        }
    }
    // The recycle bin, the network neighbourhood and its members list no folders.

    if (listed) {
        item->Filled = true;
        node->setChildIndicatorPolicy(added > 0 ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    // Drives stay in the order in which the volume list gives them.
    if (data.FolderType != ftMyComputer && data.FolderType != ftNetworkNeighborhood)
        node->sortChildren(0, Qt::AscendingOrder);
    setUpdatesEnabled(updates);
    QGuiApplication::restoreOverrideCursor();
    return added > 0;
}

void TFolderTree::TFolderTreeExpanding(QTreeWidgetItem* node) {
    // A branch with children is left as it is; refreshing one means emptying it first, as
    // FreeChildren does.
    if (node->childCount() > 0)
        return;
    // Nothing was added, so the branch closes again instead of standing open and empty.
    if (!AttachFolders(node))
        node->setExpanded(false);
}

QTreeWidgetItem* TFolderTree::GetDesktopNode() const {
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

QTreeWidgetItem* TFolderTree::GetSpecialNode(TFolderType type) const {
    // Walks the whole tree from the top and returns the first match, so the cost grows with the
    // number of nodes. The iterator wants a non-const tree, though the walk changes nothing.
    for (QTreeWidgetItemIterator it(const_cast<TFolderTree*>(this)); *it; ++it) {
        if (FolderNode(*it)->FolderType == type)
            return *it;
    }
    return nullptr;
}

QString TFolderTree::GetPath(QTreeWidgetItem* node) const {
    const TFolderNode* data = FolderNode(node);
    if (!data || (data->FolderType != ftFolder && data->FolderType != ftDesktop))
        return {};
    return data->Path;
}

QString TFolderTree::GetDirectory() const {
    return GetPath(currentItem());
}

QTreeWidgetItem* TFolderTree::FindChildByPath(QTreeWidgetItem* parent, const QString& path) const {
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        if (FolderNode(parent->child(i))->Path == path)
            return parent->child(i);
    }
    return nullptr;
}

// Finds the starting node by cutting names off the end, then walks down again through the names
// cut. With drives "/" and "/mnt/usb", "/mnt/usb/a/b" is cut to "/mnt/usb" with parts a and b, and
// the walk looks for "/mnt/usb/a", then "/mnt/usb/a/b".
QTreeWidgetItem* TFolderTree::FindPath(const QString& path, bool noExpanding) {
    auto nothing = [this]() -> QTreeWidgetItem* {
        setCurrentItem(nullptr);
        clearSelection();
        return nullptr;
    };
    if (path == NetHoodPath)
        return GetNetHoodNode();
    if (!path.startsWith(QLatin1Char('/')))
        return nothing();
    // Node paths compare exactly, so "/home/ann/" or "/home/x/../ann" must first become
    // "/home/ann".
    const QString wanted = QDir::cleanPath(path);
    QTreeWidgetItem* computer = GetMyComputerNode();
    // The drives are needed to choose a starting node, so they are listed even with noExpanding.
    if (computer && computer->childCount() == 0)
        AttachFolders(computer);

    // Cut from the end until what is left is the desktop folder or a drive.
    QStringList parts;
    QString remainder = wanted;
    while (remainder != FDesktopPath && remainder != QLatin1String("/") && !FindChildByPath(computer, remainder)) {
        const qsizetype cut = remainder.lastIndexOf(QLatin1Char('/'));
        parts.prepend(remainder.mid(cut + 1));
        // For "/home" the cut is at 0, and taking the text left of it would give an empty string
        // that matches no stop condition; "/" ends the loop.
        remainder = cut == 0 ? QStringLiteral("/") : remainder.left(cut);
    }
    // The desktop folder wins over the drive that contains it, so paths below it lead to nodes
    // under the root. A remainder of "/" with no such drive gives no node.
    QTreeWidgetItem* node =
        !FDesktopPath.isEmpty() && remainder == FDesktopPath ? GetDesktopNode() : FindChildByPath(computer, remainder);
    if (!node)
        return nothing();

    QString current = remainder;
    for (const QString& part : parts) {
        current = ChildPath(current, part);
        if (node->childCount() == 0 && !noExpanding)
            AttachFolders(node);
        QTreeWidgetItem* child = FindChildByPath(node, current);
        // Change handling passes noExpanding and depends on getting null here: given the deepest
        // node instead, FolderCreated would add a folder under the wrong parent.
        if (!child)
            return noExpanding ? nullptr : node;
        node = child;
    }
    return node;
}

void TFolderTree::SetDirectory(const QString& path) {
    QTreeWidgetItem* node = path.isEmpty() ? nullptr : FindPath(path, false);
    // Must come before CheckPath, which works on the current item.
    setCurrentItem(node);
    if (!node)
        return;
    const TFolderNode* data = FolderNode(node);
    if (data->FolderType == ftFolder && node->parent() != GetMyComputerNode() && !QFileInfo(data->Path).isDir())
        CheckPath();
}

// Picks the longest root that contains the path: for "/mnt/usb/a" both "/" and "/mnt/usb" match,
// and the second wins with 8 characters against 1.
QTreeWidgetItem* TFolderTree::DriveNodeOf(const QString& path) {
    QTreeWidgetItem* computer = GetMyComputerNode();
    QTreeWidgetItem* best = nullptr;
    qsizetype bestLength = -1;
    for (int i = 0; computer && i < computer->childCount(); ++i) {
        const QString root = FolderNode(computer->child(i))->Path;
        // The added slash keeps "/mnt/usb2" from counting as part of "/mnt/usb".
        const bool holds = path == root || path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'));
        if (holds && root.size() > bestLength) {
            best = computer->child(i);
            bestLength = root.size();
        }
    }
    return best;
}

void TFolderTree::CheckPath() {
    QTreeWidgetItem* node = currentItem();
    const TFolderNode* data = FolderNode(node);
    if (!data)
        return;
    // Drives and the special folders: opening them lists them afresh.
    if (data->Path.isEmpty() || data->Path.startsWith(NetHoodPath) || node->parent() == GetMyComputerNode()) {
        // Gives the arrow back to a node that was found empty earlier, so that it can be opened
        // again.
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return;
    }
    if (QFileInfo(data->Path).isDir())
        return;
    // The folder has vanished, so the whole drive branch is emptied and closed, to be listed again
    // when next opened. This can delete the current node, so its data must not be used afterwards.
    if (QTreeWidgetItem* drive = DriveNodeOf(data->Path))
        DriveChanged(this, FolderNode(drive)->Path, true);
}

void TFolderTree::DriveChanged(QObject* /*Sender*/, const QString& drive, bool force) {
    QTreeWidgetItem* node = FindChildByPath(GetMyComputerNode(), drive);
    if (!node)
        return;
    // A volume no longer there is left to its removal.
    const std::optional<RecordVolume> volume = VolumeOf(drive);
    if (!volume)
        return;
    const QString text = CasedText(volume->caption);
    // Without force an unchanged caption ends here, which leaves the open branches of the drive
    // alone.
    if (node->text(0) == text && !force)
        return;
    FreeChildren(node);
    node->setExpanded(false);
    node->setText(0, text);
    // Later changes of the display mode rebuild the text from DisplayName, so the old caption
    // would return if this were not renewed.
    FolderNode(node)->DisplayName = volume->caption;
}

void TFolderTree::FreeChildren(QTreeWidgetItem* node) {
    // Runs backwards because each deletion shifts the children after it down by one.
    for (int i = node->childCount() - 1; i >= 0; --i) {
        const TFolderType type = FolderNode(node->child(i))->FolderType;
        if (type != ftNetworkNeighborhood && type != ftMyComputer)
            DeleteNode(node->child(i));
    }
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Just the listing is forgotten: the node's own watch stays, and WatchFolderOf skips it when
    // the branch is filled again.
    if (TFolderTreeItem* item = ItemOf(node))
        item->Filled = false;
}

void TFolderTree::DeleteNode(QTreeWidgetItem* node) {
    // Has to precede the delete, which frees the children too and with them the record of which
    // folders are watched.
    ForgetWatches(node);
    delete node;
}

void TFolderTree::ForgetWatches(QTreeWidgetItem* node) {
    TFolderTreeItem* item = ItemOf(node);
    if (item->Watched && FNotifier)
        FNotifier->unwatchFolder(item->Node.ShellFolder);
    item->Watched = false;
    for (int i = 0; i < node->childCount(); ++i)
        ForgetWatches(node->child(i));
}

// Takes at most one watch per node. A failure is logged and no more: the branch is still shown,
// but changes in it go unnoticed.
void TFolderTree::WatchFolderOf(QTreeWidgetItem* node) {
    TFolderTreeItem* item = ItemOf(node);
    if (!FNotifier || item->Watched || item->Node.ShellFolder.isEmpty())
        return;
    QString error;
    if (FNotifier->watchFolder(item->Node.ShellFolder, &error))
        item->Watched = true;
    else
        qWarning("folder tree: changes in %s are not followed: %s", qPrintable(item->Node.ShellFolder),
                 qPrintable(error));
}

void TFolderTree::RegisterChangeNotify() {
    QString error;
    FNotifier = ShellChangeNotifier::create(this, &error);
    if (!FNotifier) {
        qWarning("folder tree: no change notification: %s", qPrintable(error));
        throw std::runtime_error("Could not register SHChangeNotify");
    }
    // Catches up on nodes filled while there was no notifier.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (ItemOf(*it)->Filled)
            WatchFolderOf(*it);
    }
}

void TFolderTree::DeregisterChangeNotify() {
    if (!FNotifier)
        return;
    // The notifier goes first, then the events already posted, so that none reaches MessageProc
    // afterwards. Clearing the Watched flags lets a later registration watch the same nodes again.
    FNotifier.reset();
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        ItemOf(*it)->Watched = false;
    QCoreApplication::removePostedEvents(this, ShellChangeEvent::EventType);
}

bool TFolderTree::event(QEvent* event) {
    if (event->type() == ShellChangeEvent::EventType) {
        MessageProc(static_cast<const ShellChangeEvent&>(*event));
        return true;
    }
    return QTreeWidget::event(event);
}

void TFolderTree::FolderCreated(const QString& path) {
    QTreeWidgetItem* parent = FindPath(ParentPath(path), true);
    TFolderTreeItem* item = ItemOf(parent);
    // Ignores a folder whose parent is not in the tree, one already shown, for instance because
    // the listing caught it before its event arrived, and one that has gone again.
    if (!item || FindChildByPath(parent, path) || !QFileInfo(path).isDir())
        return;
    // A branch not listed yet shows the folder when it is opened.
    if (!item->Filled) {
        parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return;
    }
    QFileIconProvider icons;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QTreeWidgetItem* node =
        CreateFolderNode(FolderItem(path, name, icons.icon(QAbstractFileIconProvider::Folder)), parent, true);
    // Lists the new folder at once, which also puts a watch on it, so folders made inside it are
    // followed without the user opening it.
    AttachFolders(node);
}

void TFolderTree::FolderRemoved(const QString& path) {
    QTreeWidgetItem* node = FindPath(path, true);
    // The desktop goes only with the tree, and drives with their volumes.
    if (node && FolderNode(node)->FolderType == ftFolder && FolderNode(node)->Path == path)
        DeleteNode(node);
}

void TFolderTree::MediaChanged(const QString& root, bool arrived) {
    // Covers a known volume whose caption has changed; for a root without a node or without a
    // volume it does nothing.
    DriveChanged(this, root, false);
    QTreeWidgetItem* computer = GetMyComputerNode();
    // Drives not listed yet need no update, since listing them later reads the current volumes.
    if (!computer || !ItemOf(computer)->Filled)
        return;
    QTreeWidgetItem* node = FindChildByPath(computer, root);
    if (!arrived) {
        if (node)
            DeleteNode(node);
        return;
    }
    const std::optional<RecordVolume> volume = VolumeOf(root);
    // Requiring both an absent node and a present volume makes a repeated arrival, or one whose
    // volume has already gone, harmless.
    if (!node && volume) {
        QFileIconProvider icons;
        CreateFolderNode(FolderItem(volume->root, volume->caption, icons.icon(QAbstractFileIconProvider::Drive)),
                         computer, false);
    }
}

// The nodes are updated before the owner's handler runs, so a handler that queries the tree sees
// the new state. Handlers are optional.
void TFolderTree::MessageProc(const ShellChangeEvent& change) {
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    switch (change.change()) {
    case ShellChange::FolderCreated:
        FolderCreated(change.path1());
        if (OnFolderCreated)
            OnFolderCreated(this, change.path1());
        break;
    case ShellChange::FolderRemoved:
        FolderRemoved(change.path1());
        if (OnFolderRemoved)
            OnFolderRemoved(this, change.path1());
        break;
    case ShellChange::MediaInserted:
    case ShellChange::MediaRemoved:
        MediaChanged(change.path1(), change.change() == ShellChange::MediaInserted);
        if (OnDriveChanged)
            OnDriveChanged(this, change.path1());
        break;
    case ShellChange::FolderRenamed:
        // A rename is a removal followed by a creation, so the branch is built anew and its
        // expanded sub-branches are closed. When the new parent is not in the tree, the folder
        // just disappears from view.
        FolderRemoved(change.path1());
        FolderCreated(change.path2());
        if (OnFolderRenamed)
            OnFolderRenamed(this, change.path1(), change.path2());
        break;
    }
    setUpdatesEnabled(updates);
}

void TFolderTree::mouseDoubleClickEvent(QMouseEvent* event) {
    // Runs before the base class handles the click, so a vanished folder is dealt with before the
    // branch is toggled.
    CheckPath();
    QTreeWidget::mouseDoubleClickEvent(event);
}

bool TFolderTree::QueryEndSession() {
    // Without a handler, or when the handler leaves the flag alone, the session may end.
    bool canEndSession = true;
    if (OnEndSessionQuery)
        OnEndSessionQuery(this, canEndSession);
    // A refusal keeps the notifier running. After consent the nodes stay on display but no longer
    // follow changes.
    if (canEndSession)
        DeregisterChangeNotify();
    return canEndSession;
}
