#pragma once

#include "desktop/settings/hostentry.h"

#include <QIcon>
#include <QList>
#include <QListWidget>

namespace mosaiq {

// The host list of the main window and of the settings dialog: an icon view
// of 32 x 32 icons with single selection. Each item shows a host's name and
// holds its other 14 values as sub-items, and beside them a password that did
// not open (THostEntry::UnopenedPW); an item's position is its row number in
// the store. Main thread only.
class THostListView : public QListWidget {
    Q_OBJECT
public:
    explicit THostListView(QWidget* parent = nullptr);

    QList<THostEntry> Items() const;
    // Replaces every item; nothing is selected afterwards.
    void SetItems(const QList<THostEntry>& items);

    THostEntry Item(int row) const;
    void AddItem(const THostEntry& item);
    void SetItem(int row, const THostEntry& item);
    // The first row whose ID is id (compared exactly), or -1.
    int FindID(const QString& id) const;

private:
    QIcon FHostIcon;
};

} // namespace mosaiq
