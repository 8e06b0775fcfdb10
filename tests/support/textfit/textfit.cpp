/*
 * Walks the widgets of a shown window and lists each text that its widget has no room to draw,
 * along with widgets that run past their parent and buttons that a sibling covers. CutTexts starts
 * a TWalk at the window, which goes down through the visible children; CheckTexts picks the check
 * for a widget's kind, and the checks compare a needed size with the available one through Expect.
 * The findings gather as readable lines in one list, parents before their children. Sizes come
 * from the widget's current font, style and geometry, so the window has to be shown and laid out
 * beforehand.
 */
#include "support/textfit/textfit.h"

#include "desktop/ui/panel.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>

namespace textfit {
namespace {

// The width of the widest line of a text as a widget draws it: a button's "&" only marks its mnemonic.
int TextWidth(const QFontMetrics& metrics, QString text, bool mnemonic) {
    // A doubled "&" stands for a drawn one, so it is set aside before the single ones are removed:
    // "Save && &Quit" is measured as "Save & Quit".
    if (mnemonic)
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

QString SizeText(const QSize& size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// One walk serves one window: it keeps a reference to the window, which must outlive it, and adds
// to Found until the walk is done.
class TWalk {
public:
    explicit TWalk(const QWidget& window) : FWindow(window) {}

    void Visit(const QWidget& widget) {
        // Returning here leaves out the whole subtree, as children of a hidden or empty widget do
        // not show either. For a window that is not shown this means no findings at all.
        if (!widget.isVisible() || widget.width() <= 0 || widget.height() <= 0)
            return;
        CheckTexts(widget);
        // The window itself has no place inside a parent to be checked against, though it may have
        // a text.
        if (&widget != &FWindow)
            CheckPlace(widget);
        for (const QObject* child : widget.children()) {
            // Dialogs and popups can be children too, but they are windows with a place of their
            // own on the screen and are not clipped by this one. The type test must come first, as
            // it is what makes the cast valid.
            if (child->isWidgetType() && !static_cast<const QWidget*>(child)->isWindow())
                Visit(*static_cast<const QWidget*>(child));
        }
    }

    QStringList Found;

private:
    // Builds a path such as "window/QGroupBox/okButton" from the widget upwards, with the class
    // name for a widget without an object name. It ends at the walked window even when that has a
    // parent.
    QString PathOf(const QWidget& widget) const {
        QStringList names;
        for (const QWidget* step = &widget; step; step = step->parentWidget()) {
            names.prepend(step->objectName().isEmpty() ? QString::fromLatin1(step->metaObject()->className())
                                                       : step->objectName());
            if (step == &FWindow)
                break;
        }
        return names.join(u'/');
    }

    void Cut(const QWidget& widget, const QString& what, const QSize& needs, const QSize& has) {
        Found
            << QStringLiteral("%1: \"%2\" needs %3, has %4").arg(PathOf(widget), what, SizeText(needs), SizeText(has));
    }

    // needs fits has when neither of its sides is longer.
    void Expect(const QWidget& widget, const QString& what, const QSize& needs, const QSize& has) {
        // One side too long is enough: a text of 80 x 16 in a room of 78 x 20 is reported, and an
        // exact fit is not.
        if (needs.width() > has.width() || needs.height() > has.height())
            Cut(widget, what, needs, has);
    }

    // The first kind that matches decides, so a widget gets at most one text check. A header is
    // itself an item view and is kept out of the last branch, because CheckItemView measures a
    // tree's header along with the tree.
    void CheckTexts(const QWidget& widget) {
        const QFontMetrics metrics = widget.fontMetrics();
        if (const auto* label = qobject_cast<const QLabel*>(&widget))
            CheckLabel(*label, metrics);
        else if (const auto* box = qobject_cast<const QCheckBox*>(&widget))
            CheckButtonContents(*box, QStyle::SE_CheckBoxContents, metrics);
        else if (const auto* radio = qobject_cast<const QRadioButton*>(&widget))
            CheckButtonContents(*radio, QStyle::SE_RadioButtonContents, metrics);
        else if (const auto* push = qobject_cast<const QPushButton*>(&widget))
            CheckButtonContents(*push, QStyle::SE_PushButtonContents, metrics);
        else if (const auto* tool = qobject_cast<const QToolButton*>(&widget))
            CheckToolButton(*tool, metrics);
        else if (const auto* bar = qobject_cast<const QTabBar*>(&widget))
            CheckTabBar(*bar, metrics);
        else if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
            CheckGroupBox(*group, metrics);
        else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
            CheckLineEdit(*edit, metrics);
        else if (const auto* combo = qobject_cast<const QComboBox*>(&widget))
            CheckComboBox(*combo, metrics);
        else if (const auto* panel = qobject_cast<const TPanel*>(&widget))
            CheckPanel(*panel, metrics);
        else if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget);
                 view && !qobject_cast<const QHeaderView*>(view))
            CheckItemView(*view);
        // This stands apart from the chain above, so that a button is checked for being covered in
        // addition to its text check.
        if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
            CheckUncovered(*button);
    }

    void CheckLabel(const QLabel& label, const QFontMetrics& metrics) {
        if (label.text().isEmpty())
            return;
        const int margin = label.margin();
        // The label's margin lies inside its contents rectangle on all four sides: 100 x 20 with a
        // margin of 2 leaves 96 x 16.
        const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
        // With automatic format the label decides by the look of its text, and the same Qt test is
        // used here. Markup measured as plain text would count its tags.
        const bool rich = label.textFormat() == Qt::RichText ||
                          (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
        QSize needs;
        if (rich) {
            QTextDocument document;
            document.setDefaultFont(label.font());
            // A text document has a margin of its own by default, which would be added to the
            // needed size.
            document.setDocumentMargin(0);
            document.setHtml(label.text());
            // Without a text width the document breaks only where the markup does, so idealWidth()
            // is then the full length of the longest line.
            if (label.wordWrap())
                document.setTextWidth(room.width());
            needs = QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
        } else if (label.wordWrap()) {
            // The height may grow past the room, which is how a wrapped text with too many lines
            // is found; the width passes it when a single word is too long to wrap.
            needs = metrics.boundingRect(room, Qt::TextWordWrap | int(label.alignment()), label.text()).size();
        } else {
            needs =
                QSize(TextWidth(metrics, label.text(), false), metrics.height() * int(label.text().count(u'\n') + 1));
        }
        Expect(label, label.text(), needs, room.size());
    }

    // A push button, check box or radio button draws its text, beside its icon, in the contents rectangle its
    // style gives it.
    void CheckButtonContents(const QAbstractButton& button, QStyle::SubElement contents, const QFontMetrics& metrics) {
        if (button.text().isEmpty())
            return;
        QStyleOptionButton option;
        // initFrom() sets only what all widgets have in common, such as state, font metrics and
        // rectangle. The text, icon and flatness are added by hand, so that the style is asked
        // about the same button it draws.
        option.initFrom(&button);
        option.text = button.text();
        option.icon = button.icon();
        option.iconSize = button.iconSize();
        if (const auto* push = qobject_cast<const QPushButton*>(&button); push && push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        const QRect room = button.style()->subElementRect(contents, &option, &button);
        // Four pixels are allowed between icon and text: an icon 16 wide adds 20 to the text's
        // width.
        const int icon = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
        Expect(button, button.text(), QSize(TextWidth(metrics, button.text(), true) + icon, metrics.height()),
               room.size());
    }

    // A tool button draws its label inside its frame, beside its icon when it shows both.
    void CheckToolButton(const QToolButton& button, const QFontMetrics& metrics) {
        // A button set to show only its icon falls back to its text when it has neither an icon
        // nor an arrow.
        const bool textShown =
            !button.text().isEmpty() && (button.toolButtonStyle() != Qt::ToolButtonIconOnly ||
                                         (button.icon().isNull() && button.arrowType() == Qt::NoArrow));
        if (!textShown)
            return;
        const int frame = 2 * button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
        const bool beside = button.toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
        const int icon = beside && !button.icon().isNull() ? button.iconSize().width() + 4 : 0;
        // The frame is part of the need here because the need is held against the whole button. A
        // text of 40 with an icon of 16 and a frame width of 2 needs 40 + 20 + 4 = 64.
        Expect(button, button.text(),
               QSize(TextWidth(metrics, button.text(), true) + icon + frame, metrics.height() + frame), button.size());
    }

    void CheckTabBar(const QTabBar& bar, const QFontMetrics& metrics) {
        const int padding = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
        for (int index = 0; index < bar.count(); ++index) {
            const QRect tab = bar.tabRect(index);
            // A tab scrolled out of the strip is reached by the strip's arrows.
            if (!bar.isTabVisible(index) || !bar.rect().intersects(tab))
                continue;
            const int icon = bar.tabIcon(index).isNull() ? 0 : bar.iconSize().width() + 4;
            // The tab's rectangle includes the style's padding, so the padding is added to the
            // text. A tab that is only partly scrolled out is still judged by its full width.
            Expect(bar, bar.tabText(index),
                   QSize(TextWidth(metrics, bar.tabText(index), true) + icon + padding, metrics.height()), tab.size());
        }
    }

    void CheckGroupBox(const QGroupBox& group, const QFontMetrics& metrics) {
        if (group.title().isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(&group);
        option.text = group.title();
        option.textAlignment = group.alignment();
        // The style places the label with regard to the frame, so both parts are named although
        // only the label's rectangle is asked for.
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label =
            group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
        // Only the part of the label inside the box can be seen, so a label rectangle reaching
        // past the box does not count as room.
        const QRect room = label.intersected(group.rect());
        Expect(group, group.title(), QSize(TextWidth(metrics, group.title(), true), metrics.height()), room.size());
    }

    void CheckLineEdit(const QLineEdit& edit, const QFontMetrics& metrics) {
        // The displayed text differs from the real one when the echo mode masks it, and the
        // placeholder is what shows while the line is empty. With neither, the check still finds a
        // line too small for its frame and one row of text.
        const QString text = edit.text().isEmpty() ? edit.placeholderText() : edit.displayText();
        const QSize smallest = edit.minimumSizeHint();
        // What the frame and the margins take, beside the widest character that the smallest size leaves room for.
        const int around = smallest.width() - metrics.maxWidth();
        // With a smallest width of 30 and a widest character of 20, around is 10, so a text 60
        // wide needs an edit of 70.
        Expect(edit, text.isEmpty() ? QStringLiteral("(its line)") : text,
               QSize(TextWidth(metrics, text, false) + around, smallest.height()), edit.size());
    }

    void CheckComboBox(const QComboBox& combo, const QFontMetrics& metrics) {
        if (combo.currentText().isEmpty())
            return;
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        option.editable = combo.isEditable();
        option.currentText = combo.currentText();
        // The edit field leaves out the arrow. Only the current entry is measured, not the others
        // in the list.
        const QRect room =
            combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
        Expect(combo, combo.currentText(), QSize(TextWidth(metrics, combo.currentText(), false), metrics.height()),
               room.size());
    }

    void CheckPanel(const TPanel& panel, const QFontMetrics& metrics) {
        if (panel.Caption().isEmpty())
            return;
        // The caption is drawn across the whole client rectangle, over the frame.
        Expect(panel, panel.Caption(), QSize(TextWidth(metrics, panel.Caption(), false), metrics.height()),
               panel.ClientRect().size());
    }

    void CheckItemView(const QAbstractItemView& view) {
        const QAbstractItemModel* model = view.model();
        if (!model)
            return;
        const auto* tree = qobject_cast<const QTreeView*>(&view);
        if (tree && !tree->header()->isHidden())
            CheckHeader(*tree, *model);
        // The invalid index stands for the top of the model; CheckRows goes down from there by
        // itself.
        CheckRows(view, tree, *model, QModelIndex());
        // A column past the view's right edge is reached only by scrolling.
        if (tree && view.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
            tree->header()->length() > view.viewport()->width()) {
            // Only the width is in question, so both heights are 0 and add nothing to the report.
            // This calls Cut directly since the condition above has already compared the widths.
            Cut(view, QStringLiteral("(its columns)"), QSize(tree->header()->length(), 0),
                QSize(view.viewport()->width(), 0));
        }
    }

    void CheckHeader(const QTreeView& tree, const QAbstractItemModel& model) {
        const QHeaderView& header = *tree.header();
        const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
        const QFontMetrics metrics = header.fontMetrics();
        for (int column = 0; column < model.columnCount(); ++column) {
            if (header.isSectionHidden(column))
                continue;
            const QString text = model.headerData(column, Qt::Horizontal).toString();
            // The header margin is kept on both sides of the text: a text of 40 with a margin of 4
            // needs a section of 48.
            Expect(header, text, QSize(TextWidth(metrics, text, false) + 2 * margin, metrics.height()),
                   QSize(header.sectionSize(column), header.height()));
        }
    }

    // Each shown cell against the size its delegate asks for it, laid out as the view lays it out: wrapped text
    // is measured within the cell's width.
    void CheckRows(const QAbstractItemView& view, const QTreeView* tree, const QAbstractItemModel& model,
                   const QModelIndex& parent) {
        const auto* list = qobject_cast<const QListView*>(&view);
        const bool iconMode = list && list->viewMode() == QListView::IconMode;
        // Only tree and list views are asked about word wrap; cells of other views are measured as
        // single lines.
        const bool wrapped = tree ? tree->wordWrap() : list && list->wordWrap();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            for (int column = 0; column < model.columnCount(parent); ++column) {
                const QModelIndex index = model.index(row, column, parent);
                if (tree && tree->isColumnHidden(column))
                    continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                // A view gives no valid rectangle for an item it does not lay out, such as one in
                // a collapsed branch, and such a cell is skipped.
                const QRect cell = view.visualRect(index);
                if (text.isEmpty() || !cell.isValid())
                    continue;
                QStyleOptionViewItem option;
                option.initFrom(&view);
                // The delegate takes the width for wrapping from this rectangle, so it has to be
                // set before the size is asked for.
                option.rect = cell;
                option.font = view.font();
                option.decorationSize =
                    view.iconSize().isValid()
                        ? view.iconSize()
                        : QSize(1, 1) * view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
                // In icon mode the picture stands above its text, so their heights add up;
                // otherwise they stand side by side and their widths do.
                option.decorationPosition = iconMode ? QStyleOptionViewItem::Top : QStyleOptionViewItem::Left;
                option.displayAlignment =
                    iconMode ? Qt::AlignHCenter | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignVCenter;
                if (wrapped)
                    option.features |= QStyleOptionViewItem::WrapText;
                Expect(view, text, view.itemDelegateForIndex(index)->sizeHint(option, index), cell.size());
            }
            // A tree hangs the children of a row on its first column, so expansion is asked of
            // that index whatever columns are shown. The recursion follows only expanded rows.
            const QModelIndex first = model.index(row, 0, parent);
            if (tree && tree->isExpanded(first))
                CheckRows(view, tree, model, first);
        }
    }

    // A button another shown widget of its parent lies over (a later sibling is drawn above it).
    void CheckUncovered(const QAbstractButton& button) {
        const QWidget* parent = button.parentWidget();
        if (!parent)
            return;
        const QObjectList& siblings = parent->children();
        // The list of children is also the stacking order, so the search begins just after the
        // button. Siblings share one coordinate system, which lets their geometries be compared
        // directly.
        for (qsizetype at = siblings.indexOf(&button) + 1; at < siblings.size(); ++at) {
            const QObject* sibling = siblings[at];
            if (!sibling->isWidgetType())
                continue;
            const auto& above = *static_cast<const QWidget*>(sibling);
            // A single shared pixel is enough for a finding, and each covering sibling adds its
            // own line.
            if (above.isVisible() && !above.isWindow() && above.geometry().intersects(button.geometry())) {
                Found << QStringLiteral("%1: covered by %2 (%3 over %4)")
                             .arg(PathOf(button), PathOf(above),
                                  SizeText(above.geometry().intersected(button.geometry()).size()),
                                  SizeText(button.size()));
            }
        }
    }

    // A widget that runs past the edge of the one it sits in shows only in part; the contents of a scrolled view
    // are meant to be larger than the view.
    void CheckPlace(const QWidget& widget) {
        const QWidget* parent = widget.parentWidget();
        if (!parent)
            return;
        // A tab strip wider than its place glides, so that its current tab shows whole.
        if (const auto* bar = qobject_cast<const QTabBar*>(&widget)) {
            // tabRect() counts from the strip's corner, so the strip's position is added to
            // compare it with the parent. The strip may begin left of its parent and still pass
            // while the current tab is inside.
            const QRect current = bar->tabRect(bar->currentIndex()).translated(bar->pos());
            if (bar->currentIndex() >= 0 && !parent->rect().contains(current)) {
                Found << QStringLiteral("%1: the current tab \"%2\" runs past the edge of %3")
                             .arg(PathOf(widget), bar->tabText(bar->currentIndex()), PathOf(*parent));
            }
            // A strip never reaches the general test below, which would report it for its mere
            // length.
            return;
        }
        // Scrolled contents sit in the viewport, and the scroll area is the viewport's parent,
        // hence two steps up. Widgets deeper inside the contents are still held to their own
        // parents.
        if (const auto* grandParent = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            grandParent && grandParent->viewport() == parent)
            return;
        // In a parent 200 wide, a widget 60 wide at x 150 covers columns 150 to 209 and is
        // reported.
        if (!parent->rect().contains(widget.geometry())) {
            Found << QStringLiteral("%1: runs past the edge of %2 (%3 at %4,%5 in %6)")
                         .arg(PathOf(widget), PathOf(*parent), SizeText(widget.size()))
                         .arg(widget.x())
                         .arg(widget.y())
                         .arg(SizeText(parent->size()));
        }
    }

    // It also marks where PathOf stops and which widget Visit spares the place check.
    const QWidget& FWindow;
};

} // namespace

// An empty list means that no check found anything, which is also the result for a window that is
// not visible.
QStringList CutTexts(const QWidget& window) {
    TWalk walk(window);
    walk.Visit(window);
    return walk.Found;
}

} // namespace textfit
