/*
 * Drives TFolderTree against real folders in a temporary directory and checks its nodes, captions,
 * selection and reported events. Before each test a fresh scratch folder is laid out, the
 * environment is pointed at it and a tree is built that is still inactive; a test sets options if
 * it needs to and then activates the tree. Branches are filled when opened or when FindPath walks
 * through them, so tests fill what they want to look at first. Changes on disk and posted volume
 * events arrive through the event loop, so those checks poll up to a shared time-out, and the
 * tree's callbacks append lines to one event list.
 */
#include "platform/shell/shellchangeevent.h"
#include "desktop/ui/foldertree.h"
#include "support/deadline.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <memory>

using platform::shell::ShellChange;
using platform::shell::ShellChangeEvent;

namespace {

// Upper limit for one wait. The QTRY macros return as soon as their condition holds, so a generous
// value costs time only when a test fails.
const int timeoutMs = testsupport::deadlineMs(10000);

// A null node gives an empty list, just as a node without children does. The polling checks rely
// on this, since they may ask for a child that has not appeared yet.
QStringList childTexts(QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts.append(node->child(i)->text(0));
    return texts;
}

// Compares the caption exactly, case included, and looks at direct children only. With two equal
// captions the first one wins.
QTreeWidgetItem* childByText(QTreeWidgetItem* node, const QString& text) {
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == text)
            return node->child(i);
    }
    // Reached for a null node as well as for a caption that is not there, so callers can use the
    // result directly as a condition.
    return nullptr;
}

} // namespace

// Layout of every test, below a fresh folder S:
//   S/home/Desktop/{Alpha, beta, .hidden}   the desktop
//   S/vol1/a/b/c, S/vol1/a/d                the first drive
//   S/vol2                                  the second drive, without folders
//   S/vol3                                  listed as a drive, but only there once a test makes it
class TestFolderTree : public QObject {
    Q_OBJECT
private slots:
    // The order matters: path() reads scratch, so the folder has to exist before the environment
    // is set, and the environment has to be set before the tree is built and activated. A failed
    // QVERIFY leaves init at once, before a tree is made.
    void init() {
        scratch = std::make_unique<QTemporaryDir>();
        QDir dir(scratch->path());
        for (const char* folder : {"home/Desktop/Alpha", "home/Desktop/beta", "home/Desktop/.hidden", "config", "data",
                                   "vol1/a/b/c", "vol1/a/d", "vol2"})
            QVERIFY(dir.mkpath(folder));
        // Moves the home, configuration and data folders below the scratch folder, so the desktop
        // and the trash come from this test and not from the account that runs it.
        qputenv("HOME", path("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        // The drives, separated by colons. vol3 is named here although its folder is not made,
        // which lets a test bring it in later without touching the environment.
        qputenv("HALVORIX_RECORD_ROOTS", (path("vol1") + ":" + path("vol2") + ":" + path("vol3")).toUtf8());
        tree = std::make_unique<TFolderTree>();
        events.clear();
        // Each callback writes one line with its kind first and then its paths, so a single list
        // comparison checks kind, path and order together. The sender is ignored.
        tree->OnFolderCreated = [this](QObject*, const QString& p) { events.append("created " + p); };
        tree->OnFolderRemoved = [this](QObject*, const QString& p) { events.append("removed " + p); };
        tree->OnFolderRenamed = [this](QObject*, const QString& a, const QString& b) {
            events.append("renamed " + a + " " + b);
        };
        tree->OnDriveChanged = [this](QObject*, const QString& p) { events.append("drive " + p); };
    }
    // The tree goes first, so it no longer watches the folders when the temporary directory
    // deletes them.
    void cleanup() {
        tree.reset();
        scratch.reset();
    }

    // Walks through one full life of the tree: activation builds the fixed nodes, opening a drive
    // fills it, and deactivation takes down both the nodes and the notifications.
    void activationBuildsTheDesktopWithMyComputerAndItsDrives() {
        tree->SetActive(true);
        QVERIFY(tree->Active());
        QTreeWidgetItem* desktop = tree->GetDesktopNode();
        QVERIFY(desktop);
        QCOMPARE(desktop->text(0), QStringLiteral("Desktop"));
        QCOMPARE(TFolderTree::FolderNode(desktop)->FolderType, ftDesktop);
        QCOMPARE(TFolderTree::FolderNode(desktop)->Path, path("home/Desktop"));
        // The hidden folder is listed like the others, and My Computer comes before the real
        // folders.
        QCOMPARE(childTexts(desktop), (QStringList{"My Computer", ".hidden", "Alpha", "beta"}));

        QTreeWidgetItem* computer = tree->GetMyComputerNode();
        QCOMPARE(computer->parent(), desktop);
        QVERIFY(desktop->isExpanded() && computer->isExpanded());
        // Only drives whose folder exists are shown, so vol3 is absent. A drive's caption is its
        // full path.
        QCOMPARE(childTexts(computer), (QStringList{path("vol1"), path("vol2")}));
        // Drives are filled when opened; the one with folders shows that it has some.
        QTreeWidgetItem* vol1 = computer->child(0);
        // No children are listed yet, but the indicator is forced on because vol1 contains a
        // folder. Without it the operator could not open the drive, and it would never be filled.
        QCOMPARE(vol1->childCount(), 0);
        QCOMPARE(vol1->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(computer->child(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        vol1->setExpanded(true);
        QCOMPARE(childTexts(vol1), QStringList{"a"});
        QVERIFY(tree->ChangeNotifyRegistered());

        tree->SetActive(false);
        QVERIFY(!tree->Active());
        // The nodes are gone from here on, so the item pointers taken above must not be used after
        // this.
        QCOMPARE(tree->topLevelItemCount(), 0);
        QVERIFY(!tree->ChangeNotifyRegistered());
    }

    // The option flags travel through the table as int and are cast back to TFolderOptions in the
    // test.
    void folderOptionsAddAndRemoveTheSpecialNodes_data() {
        QTest::addColumn<int>("options");
        QTest::addColumn<QStringList>("desktopChildren");
        QTest::newRow("none") << 0 << QStringList{"My Computer", ".hidden", "Alpha", "beta"};
        QTest::newRow("recycle bin") << int(foRecycleBin)
                                     << QStringList{"My Computer", ".hidden", "Alpha", "beta", "Recycle Bin"};
        QTest::newRow("both") << int(foRecycleBin | foNetworkNeighborhood)
                              << QStringList{"My Computer", ".hidden",     "Alpha",
                                             "beta",        "Recycle Bin", "Network Neighborhood"};
        // With foVirtualFirst the two special nodes stand ahead of My Computer and in the opposite
        // order: Network Neighborhood, then Recycle Bin.
        QTest::newRow("both, virtual first")
            << int(foRecycleBin | foNetworkNeighborhood | foVirtualFirst)
            << QStringList{"Network Neighborhood", "Recycle Bin", "My Computer", ".hidden", "Alpha", "beta"};
    }
    void folderOptionsAddAndRemoveTheSpecialNodes() {
        QFETCH(int, options);
        QFETCH(QStringList, desktopChildren);
        // While inactive only the option changes.
        tree->SetFolderOptions(TFolderOptions(options));
        // Setting options must not build nodes by itself. The value is only stored here and takes
        // effect at activation.
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(int(tree->FolderOptions()), options);

        tree->SetActive(true);
        QCOMPARE(childTexts(tree->GetDesktopNode()), desktopChildren);
        // In rows without the option the getter gives null and the block is skipped; whether the
        // node should be there was settled by the child list just above.
        if (QTreeWidgetItem* bin = tree->GetBitBucketNode()) {
            QCOMPARE(TFolderTree::FolderNode(bin)->FolderType, ftRecycleBin);
            QCOMPARE(TFolderTree::FolderNode(bin)->ShellFolder, path("data/Trash"));
        }
        if (QTreeWidgetItem* network = tree->GetNetHoodNode()) {
            QCOMPARE(TFolderTree::FolderNode(network)->Path, QStringLiteral("\\"));
            // The network node has no folders to list, so attaching them reports false.
            QVERIFY(!tree->AttachFolders(network));
        }

        // Turned off while active, they go again.
        tree->SetFolderOptions(TFolderOptions());
        QCOMPARE(childTexts(tree->GetDesktopNode()), (QStringList{"My Computer", ".hidden", "Alpha", "beta"}));
    }

    void displayModeRecasesEveryNode() {
        tree->SetActive(true);
        // Fills vol1 and its folder a, so the change of mode has nodes several levels deep to
        // reach. Unfilled branches would leave nothing to check there.
        QVERIFY(tree->FindPath(path("vol1/a/b"), false));
        tree->SetDisplayMode(dmUppercase);
        QCOMPARE(tree->GetDesktopNode()->text(0), QStringLiteral("DESKTOP"));
        QCOMPARE(childTexts(tree->GetDesktopNode()), (QStringList{"MY COMPUTER", ".HIDDEN", "ALPHA", "BETA"}));
        QCOMPARE(tree->GetMyComputerNode()->child(0)->text(0), path("vol1").toUpper());
        QCOMPARE(childTexts(tree->GetMyComputerNode()->child(0)->child(0)), (QStringList{"B", "D"}));
        tree->SetDisplayMode(dmLowercase);
        QCOMPARE(childTexts(tree->GetDesktopNode()), (QStringList{"my computer", ".hidden", "alpha", "beta"}));
        // Upper and lower case lose the original spelling, so the captions have to be rebuilt from
        // DisplayName. The loop checks this for every node in the tree.
        tree->SetDisplayMode(dmAsis);
        for (QTreeWidgetItemIterator it(tree.get()); *it; ++it)
            QCOMPARE((*it)->text(0), TFolderTree::FolderNode(*it)->DisplayName);
        QCOMPARE(childTexts(tree->GetDesktopNode()), (QStringList{"My Computer", ".hidden", "Alpha", "beta"}));
    }

    // The expected paths are relative to the scratch folder; an empty one means that GetPath must
    // give an empty string.
    void pathsByNodeKind_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("expected");
        QTest::newRow("desktop") << "desktop"
                                 << "home/Desktop";
        QTest::newRow("desktop folder") << "desktop folder"
                                        << "home/Desktop/Alpha";
        QTest::newRow("my computer") << "my computer" << QString();
        QTest::newRow("drive") << "drive"
                               << "vol1";
        QTest::newRow("folder") << "folder"
                                << "vol1/a";
        // The special nodes give no path even though their node data is filled: the bin has a
        // ShellFolder and the network node has a backslash as Path.
        QTest::newRow("recycle bin") << "recycle bin" << QString();
        QTest::newRow("network neighbourhood") << "network" << QString();
        QTest::newRow("no node") << "none" << QString();
    }
    void pathsByNodeKind() {
        QFETCH(QString, node);
        QFETCH(QString, expected);
        tree->SetFolderOptions(foRecycleBin | foNetworkNeighborhood);
        tree->SetActive(true);
        QTreeWidgetItem* desktop = tree->GetDesktopNode();
        QTreeWidgetItem* vol1 = tree->GetMyComputerNode()->child(0);
        // The drive has to be opened before the map is built, otherwise vol1 has no first child
        // and the folder entry would be null.
        vol1->setExpanded(true);
        const QHash<QString, QTreeWidgetItem*> nodes = {{"desktop", desktop},
                                                        {"desktop folder", childByText(desktop, "Alpha")},
                                                        {"my computer", tree->GetMyComputerNode()},
                                                        {"drive", vol1},
                                                        {"folder", vol1->child(0)},
                                                        {"recycle bin", tree->GetBitBucketNode()},
                                                        {"network", tree->GetNetHoodNode()},
                                                        {"none", nullptr}};
        // GetPath gives an empty string for a null node too, so a mistyped row name or a missing
        // node could pass unnoticed. Only the row that asks for no node may be null.
        QVERIFY(node == "none" || nodes.value(node));
        QCOMPARE(tree->GetPath(nodes.value(node)), expected.isEmpty() ? QString() : path(expected));
    }

    // A leading S/ stands for the scratch folder. The found column holds the node the search ends
    // on, and the last column tells whether the search also cleared the selection.
    void findPathFillsOnDemandAndMatchesExactly_data() {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("noExpanding");
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("selectionCleared");
        QTest::newRow("deep folder") << "S/vol1/a/b/c" << false << "vol1/a/b/c" << false;
        QTest::newRow("trailing separator") << "S/vol1/a/b/" << false << "vol1/a/b" << false;
        QTest::newRow("dot segments") << "S/vol1/a/b/../d" << false << "vol1/a/d" << false;
        QTest::newRow("drive") << "S/vol1" << false << "vol1" << false;
        QTest::newRow("desktop folder") << "S/home/Desktop/beta" << false << "home/Desktop/beta" << false;
        // With expanding allowed, the search settles for the deepest folder that exists: vol1/a
        // for vol1/a/missing/x. With noExpanding a partial match counts as not found.
        QTest::newRow("missing part") << "S/vol1/a/missing/x" << false << "vol1/a" << false;
        QTest::newRow("missing part, no expanding") << "S/vol1/a/missing" << true << QString() << false;
        QTest::newRow("branch not filled, no expanding") << "S/vol1/a/b" << true << QString() << false;
        // A differs from a, so the walk stops at the drive.
        QTest::newRow("other case") << "S/vol1/A/b" << false << "vol1" << false;
        QTest::newRow("on no drive") << "/no-such-drive/x" << false << QString() << true;
        QTest::newRow("relative") << "vol1/a" << false << QString() << true;
        QTest::newRow("empty") << "" << false << QString() << true;
    }
    void findPathFillsOnDemandAndMatchesExactly() {
        QFETCH(QString, wanted);
        QFETCH(bool, noExpanding);
        QFETCH(QString, found);
        QFETCH(bool, selectionCleared);
        tree->SetActive(true);
        // Selects something first. Otherwise the current item could be null from the start and the
        // selection check would prove nothing.
        tree->setCurrentItem(tree->GetDesktopNode());
        QTreeWidgetItem* node = tree->FindPath(wanted.replace("S/", scratch->path() + "/"), noExpanding);
        QCOMPARE(TFolderTree::FolderNode(node) ? TFolderTree::FolderNode(node)->Path : QString(),
                 found.isEmpty() ? QString() : path(found));
        QCOMPARE(tree->currentItem() == nullptr, selectionCleared);
    }

    // An empty directory clears the selection. A folder that has vanished makes the tree drop what
    // it knows of that drive, so the next opening reads the disk again.
    void setDirectorySelectsAndAGoneFolderRefreshesItsDrive() {
        tree->SetActive(true);
        tree->SetDirectory(path("vol1/a/b"));
        QCOMPARE(tree->GetDirectory(), path("vol1/a/b"));
        tree->SetDirectory(QString());
        QCOMPARE(tree->currentItem(), nullptr);
        QCOMPARE(tree->GetDirectory(), QString());

        tree->SetDirectory(path("vol1/a/b"));
        QTreeWidgetItem* vol1 = tree->GetMyComputerNode()->child(0);
        vol1->setExpanded(true);
        // Gone before the tree hears of it: selecting it again drops the drive's branches to be listed anew.
        QVERIFY(QDir(path("vol1/a/b")).removeRecursively());
        tree->SetDirectory(path("vol1/a/b"));
        // The branch is empty and closed but keeps its indicator, the same state as a drive that
        // was never opened, so opening it lists it afresh.
        QCOMPARE(vol1->childCount(), 0);
        QVERIFY(!vol1->isExpanded());
        QCOMPARE(vol1->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        vol1->setExpanded(true);
        QCOMPARE(childTexts(vol1), QStringList{"a"});
        // This search fills folder a again. Only then does the next one, which may not expand,
        // prove that b is gone and not merely unlisted.
        QVERIFY(tree->FindPath(path("vol1/a/d"), false));
        QVERIFY(!tree->FindPath(path("vol1/a/b"), true));
    }

    void driveChangedDropsBranchesWhenForcedOrRenamed_data() {
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("same caption") << false << QString() << false;
        QTest::newRow("forced") << true << QString() << true;
        QTest::newRow("caption changed") << false << "old caption" << true;
    }
    void driveChangedDropsBranchesWhenForcedOrRenamed() {
        QFETCH(bool, force);
        QFETCH(QString, oldText);
        QFETCH(bool, dropped);
        tree->SetActive(true);
        QTreeWidgetItem* vol1 = tree->GetMyComputerNode()->child(0);
        QVERIFY(tree->FindPath(path("vol1/a/b/c"), false));
        // Stands in for a drive whose caption has changed: the text on the node no longer matches
        // the one the tree works out.
        if (!oldText.isEmpty())
            vol1->setText(0, oldText);
        tree->DriveChanged(tree.get(), path("vol1"), force);
        QCOMPARE(vol1->childCount() == 0, dropped);
        // Whether or not the branches were dropped, the caption ends up as the drive's path.
        QCOMPARE(vol1->text(0), path("vol1"));
    }

    // Each step waits until the tree has caught up before the disk changes again. This keeps the
    // events apart and gives them a fixed order.
    void foldersMadeRenamedAndRemovedOnDiskFollowTheTree() {
        tree->SetActive(true);
        QTreeWidgetItem* a = tree->FindPath(path("vol1/a/b"), false)->parent();
        QCOMPARE(childTexts(a), (QStringList{"b", "d"}));
        QDir dir(scratch->path());

        QVERIFY(dir.mkdir("vol1/a/new"));
        QTRY_VERIFY_WITH_TIMEOUT(childByText(a, "new"), timeoutMs);
        // Filled at once, so a folder made inside it shows too.
        QVERIFY(dir.mkdir("vol1/a/new/inner"));
        // The node is looked up anew in each round of the wait, and a missing one counts as an
        // empty list.
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(childByText(a, "new")), QStringList{"inner"}, timeoutMs);
        QVERIFY(dir.rename("vol1/a/new", "vol1/a/renamed"));
        // Both halves are needed: the new caption must appear and the old one must go, as a rename
        // may not leave two nodes.
        QTRY_VERIFY_WITH_TIMEOUT(childByText(a, "renamed") && !childByText(a, "new"), timeoutMs);
        QCOMPARE(TFolderTree::FolderNode(childByText(a, "renamed"))->Path, path("vol1/a/renamed"));
        // The inner folder goes first because rmdir removes only empty folders.
        QVERIFY(dir.rmdir("vol1/a/renamed/inner"));
        QVERIFY(dir.rmdir("vol1/a/renamed"));
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(a), (QStringList{"b", "d"}), timeoutMs);
        // Waits for the full number of lines before comparing them: two created, one renamed and
        // two removed. The rename counts as one event with both paths, not as a removal and a
        // creation.
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 5, timeoutMs);
        QCOMPARE(events, (QStringList{"created " + path("vol1/a/new"), "created " + path("vol1/a/new/inner"),
                                      "renamed " + path("vol1/a/new") + " " + path("vol1/a/renamed"),
                                      "removed " + path("vol1/a/renamed/inner"), "removed " + path("vol1/a/renamed")}));
    }

    void volumesThatComeAndGoChangeTheDrives() {
        tree->SetActive(true);
        QTreeWidgetItem* computer = tree->GetMyComputerNode();
        QVERIFY(QDir().mkpath(path("vol3")));
        // The event queue takes ownership of the posted event and delivers it later, hence the
        // wait. The folder is made beforehand so the drive exists when the tree looks for it.
        QCoreApplication::postEvent(tree.get(), new ShellChangeEvent(ShellChange::MediaInserted, path("vol3")));
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(computer), (QStringList{path("vol1"), path("vol2"), path("vol3")}),
                                  timeoutMs);
        QVERIFY(QDir(path("vol2")).removeRecursively());
        QCoreApplication::postEvent(tree.get(), new ShellChangeEvent(ShellChange::MediaRemoved, path("vol2")));
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(computer), (QStringList{path("vol1"), path("vol3")}), timeoutMs);
        QCOMPARE(events, (QStringList{"drive " + path("vol3"), "drive " + path("vol2")}));
    }

    void aFolderThatCannotBeWatchedIsReportedAndTheTreeGoesOn() {
        tree->SetActive(true);
        QTreeWidgetItem* b = tree->FindPath(path("vol1/a/b"), false);
        QVERIFY(b);
        QCOMPARE(b->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        // Gone before the tree hears of it: opening it finds nothing to watch or list.
        QVERIFY(QDir(path("vol1/a/b")).removeRecursively());
        // Has to be announced before the node is opened. The test also fails if the warning does
        // not come, so this line checks the report as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("changes in .*/vol1/a/b are not followed"));
        b->setExpanded(true);
        QVERIFY(!b->isExpanded());
        // Taken while b is still in the tree; the wait that follows expects b to be removed.
        QTreeWidgetItem* a = b->parent();
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(a), QStringList{"d"}, timeoutMs);
        // One folder that could not be watched must not end the watching of its parent, so a new
        // neighbour still has to show up.
        QVERIFY(QDir().mkdir(path("vol1/a/later")));
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(a), (QStringList{"d", "later"}), timeoutMs);
    }

    // An answer of -1 installs no handler, 0 refuses and 1 agrees.
    void endSessionQueryMayKeepTheNotifications_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("canEnd");
        QTest::newRow("no handler") << -1 << true;
        QTest::newRow("handler agrees") << 1 << true;
        QTest::newRow("handler refuses") << 0 << false;
    }
    void endSessionQueryMayKeepTheNotifications() {
        QFETCH(int, answer);
        QFETCH(bool, canEnd);
        tree->SetActive(true);
        // Starts false and takes the value the handler receives, so one comparison shows both that
        // the handler ran and that it was offered true as the default.
        bool askedWith = false;
        if (answer >= 0) {
            tree->OnEndSessionQuery = [&](QObject*, bool& canEndSession) {
                askedWith = canEndSession;
                canEndSession = answer == 1;
            };
        }
        QCOMPARE(tree->QueryEndSession(), canEnd);
        QCOMPARE(askedWith, answer >= 0);
        // Agreeing to the end of the session drops the notifications. After a refusal the tree
        // goes on working and keeps them.
        QCOMPARE(tree->ChangeNotifyRegistered(), !canEnd);
    }

private:
    QString path(const QString& relative) const { return scratch->path() + "/" + relative; }

    // Declared before the tree so that it is destroyed after it, the same order cleanup uses.
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<TFolderTree> tree;
    QStringList events;
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestFolderTree)
#include "test_foldertree.moc"
