/*
 * Owns the measuring objects drawn on a video panel and keeps three views of them in step: the
 * shapes in the frame, their labels and the rows of an optional grid. Add builds an object, names
 * and measures it, then writes its row; Reshape and ApplyUnits end in Change, which measures again
 * and rewrites the row. Captions tie objects to rows, so they must stay unique. m_guard protects
 * the list and the points against Draw on the frame thread, while lookups on the main thread go
 * without it.
 */
#include "imaging/dsvideo/tdsvideoobjects.h"

#include "imaging/mtobjects/mto_m_angle.h"
#include "imaging/mtobjects/mto_m_circle.h"
#include "imaging/mtobjects/mto_m_ellipse.h"
#include "imaging/mtobjects/mto_m_freeline.h"
#include "imaging/mtobjects/mto_m_irregular.h"
#include "imaging/mtobjects/mto_m_line.h"
#include "imaging/mtobjects/mto_m_polygon.h"
#include "imaging/mtobjects/mto_m_rectangle.h"
#include "imaging/paintpanel/paintpanel.h"

#include <QPainter>
#include <QTableWidget>

#include <algorithm>

namespace {

using ValueName = TMTObject::ValueName;

constexpr int ObjectGridColumns = 10;
// In the numeric order of ValueName, because GridColumn finds a column by adding 1 to the name's
// number. A new value needs its heading at the matching place and ObjectGridColumns raised.
const char* const ObjectGridHeadings[ObjectGridColumns - 1] = {
    "Length", "Width", "Height", "Area", "Perimeter", "Radius", "Major half axis", "Minor half axis", "Angle"};

// The grid column of each value name: column 0 holds the caption.
int GridColumn(ValueName name) {
    return int(name) + 1;
}

struct ShapeValue {
    ValueName name;
    float value;
    // A reference to text held by the object, so a ShapeValue must not outlive the object it came
    // from.
    const QString& suffix;
};

// The values a shape lists, in the order of its label lines.
std::vector<ShapeValue> ShapeValues(const TMTObject& object) {
    const QString& unit = object.UnitText;
    const QString& area = object.AreaUnitText;
    switch (object.Kind) {
    case TMTObject::KindLine:
        return {{ValueName::Length, static_cast<const TMTO_M_Line&>(object).Length, unit}};
    case TMTObject::KindRectangle: {
        const auto& r = static_cast<const TMTO_M_Rectangle&>(object);
        return {{ValueName::Width, r.RectWidth, unit},
                {ValueName::Height, r.RectHeight, unit},
                {ValueName::Area, r.Area, area},
                {ValueName::Perimeter, r.Perimeter, unit}};
    }
    case TMTObject::KindPolygon:
    // An irregular outline is read through the polygon class, so its class has to derive from
    // TMTO_M_Polygon for this cast to hold.
    case TMTObject::KindIrregular: {
        const auto& p = static_cast<const TMTO_M_Polygon&>(object);
        return {{ValueName::Area, p.Area, area}, {ValueName::Perimeter, p.Perimeter, unit}};
    }
    case TMTObject::KindCircle: {
        const auto& c = static_cast<const TMTO_M_Circle&>(object);
        return {{ValueName::Radius, c.Radius, unit},
                {ValueName::Area, c.Area, area},
                {ValueName::Perimeter, c.Perimeter, unit}};
    }
    case TMTObject::KindEllipse: {
        const auto& e = static_cast<const TMTO_M_Ellipse&>(object);
        return {{ValueName::MajorHalfAxis, e.MajorHalfAxis, unit},
                {ValueName::MinorHalfAxis, e.MinorHalfAxis, unit},
                {ValueName::Area, e.Area, area},
                {ValueName::Perimeter, e.Perimeter, unit}};
    }
    case TMTObject::KindAngle:
        return {{ValueName::Angle, static_cast<const TMTO_M_Angle&>(object).Angle, object.DegreeText}};
    case TMTObject::KindFreeLine:
        return {{ValueName::Length, static_cast<const TMTO_M_FreeLine&>(object).Length, unit}};
    default:
        // Other kinds list nothing. Add takes the first value without a test, so a kind that
        // MakeShape can build must have a case above.
        return {};
    }
}

bool IsMeasuredKind(int kind) {
    return (kind >= TMTObject::KindLine && kind <= TMTObject::KindAngle) || kind == TMTObject::KindFreeLine;
}

QString CellText(const QTableWidget& grid, int row, int column) {
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QString();
}

void SetCellText(QTableWidget& grid, int row, int column, const QString& text) {
    // QTableWidget has no item in a cell until one is set, and it takes ownership of the new one.
    if (QTableWidgetItem* item = grid.item(row, column))
        item->setText(text);
    else
        grid.setItem(row, column, new QTableWidgetItem(text));
}

// A shape of the class from the points, named by its prefix until it has its caption.
template <typename Shape> std::unique_ptr<TMTObject> MakeShape(const char* prefix, const TPoint* points, int count) {
    if (!points || count < Shape::MinPoints)
        return nullptr;
    return std::make_unique<Shape>(QString::fromLatin1(prefix), points, count);
}

std::unique_ptr<TMTObject> MakeShape(TMTObject::ShapeKind kind, const TPoint* points, int count) {
    switch (kind) {
    case TMTObject::KindLine:
        return MakeShape<TMTO_M_Line>("L", points, count);
    case TMTObject::KindRectangle:
        return MakeShape<TMTO_M_Rectangle>("R", points, count);
    case TMTObject::KindPolygon:
        return MakeShape<TMTO_M_Polygon>("P", points, count);
    case TMTObject::KindCircle:
        return MakeShape<TMTO_M_Circle>("C", points, count);
    case TMTObject::KindEllipse:
        return MakeShape<TMTO_M_Ellipse>("E", points, count);
    case TMTObject::KindIrregular:
        return MakeShape<TMTO_M_Irregular>("I", points, count);
    case TMTObject::KindAngle:
        return MakeShape<TMTO_M_Angle>("A", points, count);
    case TMTObject::KindFreeLine:
        return MakeShape<TMTO_M_FreeLine>("F", points, count);
    }
    return nullptr;
}

void GiveUnits(TMTObject& object, const TDSVideoObjects::Units& units) {
    object.SetUnit(units.unit);
    object.SetScaleValue(units.scaleValue);
    object.SetumPerPixelX(units.umPerPixelX);
    object.SetumPerPixelY(units.umPerPixelY);
}

} // namespace

TDSVideoObjects::~TDSVideoObjects() {
    // The grid may outlive the panel; its selection must not reach a list that is gone.
    QObject::disconnect(m_gridSelection);
}

// ---- The list

TMTObject* TDSVideoObjects::Add(TMTObject::ShapeKind kind, const TPoint* points, int count, const Units& units) {
    std::unique_ptr<TMTObject> owned = MakeShape(kind, points, count);
    // Null or too few points end here, before the list, the labels or the grid have been touched.
    if (!owned)
        return nullptr;
    TMTObject* object = owned.get();
    // Until now the caption holds only the prefix, such as L; here it becomes L1. The label and
    // the grid row below both copy it, so it has to be final first.
    object->ObjectCaption = NewCaption(object->ObjectCaption);

    const std::vector<ShapeValue> values = ShapeValues(*object);
    const auto lineHead = [&](const ShapeValue& value) {
        return object->ValueNames[std::size_t(value.name)] + QStringLiteral(" :");
    };
    TPaintPanel* label = NewLabel(object->Points[0].x, object->Points[0].y, lineHead(values.front()));
    for (std::size_t i = 1; i < values.size(); ++i)
        label->Add(lineHead(values[i]));
    label->SetF_MainName(object->ObjectCaption);
    label->SetF_Selected(object->IsSelected());
    object->LabelPanel = label;

    // Units go in first, so that Measure works with them; the grid row below is written from its
    // results.
    GiveUnits(*object, units);
    object->Measure();

    label->raise();
    label->OnSelectedEvent = [this](TPaintPanel* sender) { SelectByLabel(sender); };
    {
        std::lock_guard lock(m_guard);
        // Moving the unique_ptr leaves the object where it is, so the raw pointer used from here
        // on stays valid.
        m_objects.push_back(std::move(owned));
    }
    ClearSelection();
    object->SetSelected(true);

    if (m_grid) {
        QTableWidget& grid = *m_grid;
        // A grid without objects has two rows, the headings and one empty row. The first object
        // fills that row; a second finds row 1 taken and makes three.
        if (grid.rowCount() != 2 || !CellText(grid, 1, 0).isEmpty())
            grid.setRowCount(grid.rowCount() + 1);
        const int row = grid.rowCount() - 1;
        ClearGridRow(row);
        SetCellText(grid, row, 0, object->ObjectCaption);
        WriteGridRow(row, *object);
    }
    ShowInGrid(object);
    return object;
}

QString TDSVideoObjects::NewCaption(const QString& prefix) const {
    // Takes the lowest free number: with L1 and L3 in the list the next line is L2.
    for (int n = 1;; ++n) {
        const QString caption = prefix + QString::number(n);
        if (!Contains(caption))
            return caption;
    }
}

bool TDSVideoObjects::Contains(const QString& caption) const {
    return std::any_of(m_objects.begin(), m_objects.end(),
                       [&](const auto& object) { return object->ObjectCaption == caption; });
}

TMTObject* TDSVideoObjects::At(int index) const {
    return index >= 0 && index < Count() ? m_objects[std::size_t(index)].get() : nullptr;
}

TMTObject* TDSVideoObjects::PickAt(int x, int y, int& hit) const {
    // Draw goes through the list from the front, so later objects lie on top; searching backwards
    // picks the one seen on top. Misses overwrite hit too, so it is set to -1 again at the end.
    for (auto object = m_objects.rbegin(); object != m_objects.rend(); ++object) {
        if (!IsMeasuredKind((*object)->Kind))
            continue;
        if (hit = (*object)->Pick(x, y); hit >= 0)
            return object->get();
    }
    hit = -1;
    return nullptr;
}

int TDSVideoObjects::LabelAt(int x, int y) const {
    for (int i = 0; i < Count(); ++i) {
        const TPaintPanel* label = m_objects[std::size_t(i)]->LabelPanel;
        if (!label)
            continue;
        // Label positions include the offset of the panel's contents, picture coordinates don't.
        // With an origin of 2, a label at 12 that is 40 wide starts at 10 and takes x from 11 to
        // 49, as the edges themselves don't count.
        const QPoint topLeft = label->pos() - ClientOrigin();
        if (topLeft.x() < x && x < topLeft.x() + label->width() && topLeft.y() < y && y < topLeft.y() + label->height())
            return i;
    }
    return -1;
}

void TDSVideoObjects::Reshape(TMTObject* object, const std::function<void(TMTObject&)>& change) {
    {
        std::lock_guard lock(m_guard);
        // The callback runs with m_guard held and must not call Add, Remove or Reshape, which
        // would lock it again. The object must not be null, as the test in Change comes later.
        change(*object);
    }
    Change(object);
}

void TDSVideoObjects::Change(TMTObject* object) {
    if (!object || !IsMeasuredKind(object->Kind))
        return;
    object->Measure();
    if (!m_grid)
        return;
    if (const int row = GridRowOf(object->ObjectCaption); row > 0)
        WriteGridRow(row, *object);
}

void TDSVideoObjects::ApplyUnits(const Units& units) {
    for (const auto& object : m_objects) {
        GiveUnits(*object, units);
        Change(object.get());
    }
}

void TDSVideoObjects::Remove(bool selectedOnly) {
    // Objects are taken out under the lock but freed only when this vector goes at the end. The
    // frame thread waits just for the move, and the captions are still there to find the grid
    // rows.
    std::vector<std::unique_ptr<TMTObject>> removed;
    {
        std::lock_guard lock(m_guard);
        if (selectedOnly) {
            const auto selected = std::find_if(m_objects.begin(), m_objects.end(),
                                               [](const auto& object) { return object->IsSelected(); });
            if (selected != m_objects.end()) {
                removed.push_back(std::move(*selected));
                m_objects.erase(selected);
            }
        } else {
            removed = std::move(m_objects);
            m_objects.clear();
        }
    }
    for (auto& object : removed) {
        if (TPaintPanel* label = object->LabelPanel) {
            object->LabelPanel = nullptr;
            // The label may be the sender of the event that led here.
            label->hide();
            label->deleteLater();
        }
        // Changing rows may move the grid's current cell and so call SelectByGridRow; the removed
        // object has left m_objects by then and can't be selected again.
        RemoveGridRow(object.get());
    }
}

// ---- Labels

QPoint TDSVideoObjects::ClientOrigin() const {
    return m_panel.contentsRect().topLeft();
}

TPaintPanel* TDSVideoObjects::NewLabel(int x, int y, const QString& text) {
    auto* label = new TPaintPanel(&m_panel);
    label->move(ClientOrigin() + QPoint(x, y));
    label->setFont(m_panel.font());
    label->Add(text);
    const QFontMetrics metrics(label->font());
    label->resize(metrics.horizontalAdvance(text), metrics.height());
    label->show();
    return label;
}

TPaintPanel* TDSVideoObjects::NewText(int x, int y, const QString& text) {
    TPaintPanel* label = NewLabel(x, y, text);
    // Kept apart from the objects, so LabelAt, DrawLabels and Remove pass it by.
    m_textLabels.emplace_back(label);
    return label;
}

void TDSVideoObjects::DrawLabels(QImage* bitmap) const {
    if (!bitmap || bitmap->isNull())
        return;
    QPainter painter(bitmap);
    for (const auto& object : m_objects) {
        if (TPaintPanel* label = object->LabelPanel)
            painter.drawPixmap(label->pos() - ClientOrigin(), label->grab());
    }
}

// ---- Selection

void TDSVideoObjects::ClearSelection() {
    for (const auto& object : m_objects)
        object->SetSelected(false);
}

TMTObject* TDSVideoObjects::Selected() const {
    for (const auto& object : m_objects)
        if (object->IsSelected())
            return object.get();
    return nullptr;
}

void TDSVideoObjects::Select(TMTObject* object) {
    ClearSelection();
    object->SetSelected(true);
    // Comes after the selection: moving the current cell raises currentCellChanged, and
    // SelectByGridRow then finds the object selected and does nothing more.
    ShowInGrid(object);
}

void TDSVideoObjects::SelectByLabel(TPaintPanel* label) {
    for (const auto& object : m_objects) {
        if (object->LabelPanel == label) {
            Select(object.get());
            return;
        }
    }
    ClearSelection();
}

void TDSVideoObjects::SelectByGridRow(int row) {
    if (!m_grid)
        return;
    // A row out of range, including -1 for no current row, gives an empty caption. Object captions
    // end in a number, so it matches none and the selection stays.
    const QString caption = CellText(*m_grid, row, 0);
    for (const auto& object : m_objects) {
        if (object->ObjectCaption == caption) {
            if (!object->IsSelected()) {
                ClearSelection();
                object->SetSelected(true);
            }
            return;
        }
    }
}

void TDSVideoObjects::SelectByCurrentGridRow() {
    if (m_grid)
        SelectByGridRow(m_grid->currentRow());
}

void TDSVideoObjects::ShowInGrid(TMTObject* object) {
    if (!m_grid || !object)
        return;
    if (const int row = GridRowOf(object->ObjectCaption); row > 0)
        m_grid->setCurrentCell(row, 0);
}

// ---- The object grid

void TDSVideoObjects::SetGrid(QTableWidget* grid) {
    if (grid == m_grid)
        return;
    // Without this a former grid would go on changing the selection.
    QObject::disconnect(m_gridSelection);
    m_grid = grid;
    if (!grid)
        return;
    grid->setRowCount(2);
    grid->setColumnCount(ObjectGridColumns);
    ClearGridRow(0);
    ClearGridRow(1);
    for (int column = 1; column < ObjectGridColumns; ++column)
        SetCellText(*grid, 0, column, QString::fromLatin1(ObjectGridHeadings[column - 1]));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The signal's first argument is the new row. With the panel as context, Qt also drops the
    // connection when the panel goes.
    m_gridSelection =
        QObject::connect(grid, &QTableWidget::currentCellChanged, &m_panel, [this](int row) { SelectByGridRow(row); });
}

void TDSVideoObjects::ClearGridRow(int row) {
    if (!m_grid || row < 0 || row >= m_grid->rowCount())
        return;
    for (int column = 0; column < m_grid->columnCount(); ++column)
        SetCellText(*m_grid, row, column, QString());
}

int TDSVideoObjects::GridRowOf(const QString& caption) const {
    // Starts below the headings and needs a grid; the callers test m_grid first.
    for (int row = 1; row < m_grid->rowCount(); ++row)
        if (CellText(*m_grid, row, 0) == caption)
            return row;
    return -1;
}

void TDSVideoObjects::WriteGridRow(int row, const TMTObject& object) {
    // Cells of values the kind doesn't have are left as they are, which is why Add clears the row
    // first.
    for (const ShapeValue& value : ShapeValues(object))
        SetCellText(*m_grid, row, GridColumn(value.name),
                    TMTObject::FormatValue(object.Digits(), value.value) + value.suffix);
}

void TDSVideoObjects::RemoveGridRow(TMTObject* object) {
    if (!m_grid || !object)
        return;
    QTableWidget& grid = *m_grid;
    const int row = GridRowOf(object->ObjectCaption);
    if (row < 0)
        return;
    ClearGridRow(row);
    // Texts move up one row, then the last row goes: with objects in rows 1 to 3, removing row 1
    // copies 2 to 1 and 3 to 2 and leaves rows 1 and 2.
    for (int i = row; i <= grid.rowCount() - 2; ++i)
        for (int column = 0; column < grid.columnCount(); ++column)
            SetCellText(grid, i, column, CellText(grid, i + 1, column));
    // The grid keeps at least two rows: the last object's row is emptied rather than dropped, the
    // state Add looks for.
    if (grid.rowCount() > 2)
        grid.setRowCount(grid.rowCount() - 1);
    else
        ClearGridRow(1);
}

// ---- Drawing (frame thread)

void TDSVideoObjects::Draw(unsigned char* frame, int width, int height, QRgb pen) {
    // Reshape holds the same guard while it moves points, so a shape is drawn as it was wholly
    // before or wholly after a change.
    std::lock_guard lock(m_guard);
    for (const auto& object : m_objects) {
        if (!IsMeasuredKind(object->Kind))
            continue;
        // The colour is given anew for each frame, so a changed pen also reaches objects added
        // earlier.
        object->SetShapeColor(static_cast<unsigned char>(qRed(pen)), static_cast<unsigned char>(qGreen(pen)),
                              static_cast<unsigned char>(qBlue(pen)));
        object->Draw(frame, width, height);
    }
}
