/*
 * Keeps host entries inside the items of an icon list and turns them back into entries on request.
 * The name is the item's visible text; the other values lie in two data roles beside it. AddItem
 * and SetItem write these three places and Item reads them, so reading the list or searching it by
 * ID rebuilds the entries row by row.
 */
#include "mosaiq/app/hostlistview.h"

#include <QPainter>
#include <QPixmap>

namespace mosaiq {

namespace {

constexpr int IconSize = 32;
constexpr int SubItemsRole = Qt::UserRole;
// Held apart from the sub-items: Item sets it by hand after FromRow has built the entry.
constexpr int UnopenedPasswordRole = Qt::UserRole + 1;

// A camera on a stand, drawn once for every item.
QIcon HostIcon() {
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 50, 70), 1.5));
    painter.setBrush(QColor(90, 130, 190));
    painter.drawRoundedRect(QRectF(4, 8, 20, 13), 3, 3);
    painter.drawPolygon(QPolygonF{QPointF(24, 12), QPointF(30, 9), QPointF(30, 20), QPointF(24, 17)});
    painter.drawLine(QPointF(14, 21), QPointF(14, 28));
    painter.drawLine(QPointF(8, 28), QPointF(20, 28));
    return QIcon(pixmap);
}

} // namespace

THostListView::THostListView(QWidget* parent) : QListWidget(parent), FHostIcon(HostIcon()) {
    setViewMode(QListView::IconMode);
    setIconSize(QSize(IconSize, IconSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The user cannot drag items about, because a row number stands for a place in the store.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
}

QList<THostEntry> THostListView::Items() const {
    QList<THostEntry> items;
    for (int row = 0; row < count(); ++row)
        items.append(Item(row));
    return items;
}

void THostListView::SetItems(const QList<THostEntry>& items) {
    clear();
    for (const THostEntry& item : items)
        AddItem(item);
}

// A row outside the list gives a default entry, so a caller that must tell the difference checks
// the row first.
THostEntry THostListView::Item(int row) const {
    const QListWidgetItem* entry = item(row);
    if (!entry)
        return THostEntry();
    THostEntry host = THostEntry::FromRow(entry->text(), entry->data(SubItemsRole).toStringList());
    host.UnopenedPW = entry->data(UnopenedPasswordRole).toString();
    return host;
}

void THostListView::AddItem(const THostEntry& item) {
    // Giving the list as parent appends the item and makes the list its owner.
    auto* entry = new QListWidgetItem(FHostIcon, item.Name, this);
    entry->setData(SubItemsRole, item.SubItems());
    entry->setData(UnopenedPasswordRole, item.UnopenedPW);
}

// A row without an item is passed over silently.
void THostListView::SetItem(int row, const THostEntry& item) {
    if (QListWidgetItem* entry = this->item(row)) {
        entry->setText(item.Name);
        entry->setData(SubItemsRole, item.SubItems());
        entry->setData(UnopenedPasswordRole, item.UnopenedPW);
    }
}

int THostListView::FindID(const QString& id) const {
    for (int row = 0; row < count(); ++row) {
        if (Item(row).ID == id)
            return row;
    }
    return -1;
}

} // namespace mosaiq
