/*
 * Keeps the list of measuring shapes and, for each one, a label on the video and a row in an
 * optional grid. AddMTObject builds, measures, stores, selects and lists a new shape; later
 * changes pass through MTObjectChange, which measures again and rewrites the row. Shape and row
 * are tied only by the caption, so captions must stay unique. The frame thread draws the shapes
 * under the object guard, so the list changes only while that is held, and deletion parks the
 * thread first. The drawing wrappers write into the frame buffer and do nothing while it is empty.
 */
#include "imaging/dsvideo/tdsvideo.h"

#include "camlet/media/framedrawing.h"
#include "imaging/mtobjects/autofitline.h"
#include "imaging/mtobjects/mto_m_angle.h"
#include "imaging/mtobjects/mto_m_circle.h"
#include "imaging/mtobjects/mto_m_ellipse.h"
#include "imaging/mtobjects/mto_m_freeline.h"
#include "imaging/mtobjects/mto_m_irregular.h"
#include "imaging/mtobjects/mto_m_line.h"
#include "imaging/mtobjects/mto_m_polygon.h"
#include "imaging/mtobjects/mto_m_rectangle.h"
#include "imaging/paintpanel/paintpanel.h"
#include "imaging/shapedrawing.h"

#include <QPainter>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

using ValueName = TMTObject::ValueName;

constexpr int ObjectGridColumns = 10;
// Entry i is the heading of column i + 1, the same column that GridColumn gives to the value name
// numbered i, so this order has to follow the ValueName values.
const char* const ObjectGridHeadings[ObjectGridColumns - 1] = {
    "Length", "Width", "Height", "Area", "Perimeter", "Radius", "Major half axis", "Minor half axis", "Angle"};

// The grid column of each value name: column 0 holds the caption.
int GridColumn(ValueName name) {
    return int(name) + 1;
}

struct ShapeValue {
    ValueName name;
    float value;
    // This refers into the object the values came from, so a list of them must not outlive that
    // object.
    const QString& suffix;
};

// The values a shape lists, in the order of its label lines.
std::vector<ShapeValue> ShapeValues(const TMTObject& object) {
    const QString& unit = object.UnitText;
    const QString& area = object.AreaUnitText;
    // Each cast relies on Kind matching the real class, with no check at run time; the irregular
    // shape is read as a polygon. A kind without a case gives an empty list, so a shape type
    // passed to AddMTObject needs a case here, because the first entry is read there.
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

// A table cell has no item until one is set, so the first write creates it. The table owns the
// item passed to setItem.
void SetCellText(QTableWidget& grid, int row, int column, const QString& text) {
    if (QTableWidgetItem* item = grid.item(row, column))
        item->setText(text);
    else
        grid.setItem(row, column, new QTableWidgetItem(text));
}

// Copies a 24-bit picture into a bottom-up frame with its top-left corner at
// (x, y), clipped to the frame; blend decides each copied pixel.
template <typename Blend>
void CopyBitmapIntoFrame(unsigned char* frame, int width, int height, int x, int y, const QImage* bitmap, Blend blend) {
    if (!frame || !bitmap || bitmap->isNull() || bitmap->format() != QImage::Format_BGR888)
        return;
    // Only the overlap of picture and frame is copied. With a frame of 640 by 480 and a 10 by 20
    // picture at -4, 470, columns 0 to 5 and rows 470 to 479 remain, and reading starts at the
    // picture's column 4.
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(width, x + bitmap->width()), bottom = std::min(height, y + bitmap->height());
    for (int row = top; row < bottom; ++row) {
        const unsigned char* source = bitmap->constScanLine(row - y) + std::size_t(left - x) * 3;
        unsigned char* target = frame + (std::size_t(height - 1 - row) * std::size_t(width) + std::size_t(left)) * 3;
        for (int column = left; column < right; ++column, source += 3, target += 3)
            blend(target, source);
    }
}

} // namespace

// ---- Adding and naming

template <typename Shape> TMTObject* TDSVideo::AddMTObject(const char* prefix, const TPoint* points, int count) {
    if (!DeviceOpened() || !points || count < Shape::MinPoints)
        return nullptr;
    const QString name = QString::fromLatin1(prefix);
    auto owned = std::make_unique<Shape>(name, points, count);
    Shape* object = owned.get();
    object->ObjectCaption = NewMTObjectCaption(name);

    // Taken before Measure has run, so only the names and their order are used here, to build the
    // label's lines.
    const std::vector<ShapeValue> values = ShapeValues(*object);
    const auto lineHead = [&](const ShapeValue& value) {
        return object->ValueNames[std::size_t(value.name)] + QStringLiteral(" :");
    };
    TPaintPanel* label = NewPaintPanel(object->Points[0].x, object->Points[0].y, lineHead(values.front()));
    for (std::size_t i = 1; i < values.size(); ++i)
        label->Add(lineHead(values[i]));
    label->SetF_MainName(object->ObjectCaption);
    label->SetF_Selected(object->IsSelected());
    object->LabelPanel = label;

    object->SetUnit(::MTUnitType(int(m_unit)));
    object->SetScaleValue(m_scaleValue);
    object->SetumPerPixelX(m_umPerPixelX);
    object->SetumPerPixelY(m_umPerPixelY);
    object->Measure();

    label->raise();
    label->OnSelectedEvent = [this](TPaintPanel* sender) { OnPaintPanelSelected(sender); };
    {
        // Only the insertion is guarded: the frame thread can see the shape from here on, when it
        // is already measured. Moving the unique_ptr leaves the raw pointer valid.
        std::lock_guard lock(m_objectGuard);
        m_objects.push_back(std::move(owned));
    }
    ClearAllSelected();
    object->SetSelected(true);

    if (m_objectGrid) {
        QTableWidget& grid = *m_objectGrid;
        // A new grid has the heading row and one blank row. The first shape fills the blank row 1;
        // with L1 already there, the second raises the count to 3 and goes to row 2.
        if (grid.rowCount() != 2 || !CellText(grid, 1, 0).isEmpty())
            grid.setRowCount(grid.rowCount() + 1);
        const int row = grid.rowCount() - 1;
        ClearObjectGridByIndex(row);
        SetCellText(grid, row, 0, object->ObjectCaption);
        WriteObjectGridRow(row, *object);
    }
    // The caption has to be in the grid by now, because the row is searched by it. The object is
    // already selected, so the grid's own signal changes nothing.
    SetFObjectGridSelectedRow(object);
    return object;
}

TMTObject* TDSVideo::MTObject_Add_Line(const TPoint* points, int count) {
    return AddMTObject<TMTO_M_Line>("L", points, count);
}

TMTObject* TDSVideo::MTObject_Add_Rectangle(const TPoint* points, int count) {
    return AddMTObject<TMTO_M_Rectangle>("R", points, count);
}

TMTObject* TDSVideo::MTObject_Add_Polygon(const TPoint* points, int count) {
    return AddMTObject<TMTO_M_Polygon>("P", points, count);
}

TMTObject* TDSVideo::MTObject_Add_Circle(const TPoint* points, int count) {
    return AddMTObject<TMTO_M_Circle>("C", points, count);
}

TMTObject* TDSVideo::MTObject_Add_Ellipse(const TPoint* points, int count) {
    return AddMTObject<TMTO_M_Ellipse>("E", points, count);
}

TMTObject* TDSVideo::MTObject_Add_Irregular(const TPoint* points, int count) {
    return AddMTObject<TMTO_M_Irregular>("I", points, count);
}

TMTObject* TDSVideo::MTObject_Add_Angle(const TPoint* points, int count) {
    return AddMTObject<TMTO_M_Angle>("A", points, count);
}

TMTObject* TDSVideo::MTObject_Add_FreeLine(const TPoint* points, int count) {
    return AddMTObject<TMTO_M_FreeLine>("F", points, count);
}

// Takes the lowest free number, so with L1 and L3 in the list the next line is L2. The loop ends
// because a finite list can't hold every number.
QString TDSVideo::NewMTObjectCaption(const QString& prefix) const {
    for (int n = 1;; ++n) {
        const QString caption = prefix + QString::number(n);
        if (!SearchMTObject(caption))
            return caption;
    }
}

bool TDSVideo::SearchMTObject(const QString& caption) const {
    return std::any_of(m_objects.begin(), m_objects.end(),
                       [&](const auto& object) { return object->ObjectCaption == caption; });
}

TMTObject* TDSVideo::MTObject(int index) const {
    return index >= 0 && index < GetObjectCount() ? m_objects[std::size_t(index)].get() : nullptr;
}

TPaintPanel* TDSVideo::NewPaintPanel(int x, int y, const QString& text) {
    // The video widget is the parent and so owns the label. A child created after its parent is on
    // screen stays hidden until show is called.
    auto* label = new TPaintPanel(this);
    label->move(ClientOrigin() + QPoint(x, y));
    label->setFont(font());
    label->Add(text);
    const QFontMetrics metrics(label->font());
    label->resize(metrics.horizontalAdvance(text), metrics.height());
    label->show();
    return label;
}

// ---- Selection

void TDSVideo::ClearAllSelected() {
    for (const auto& object : m_objects)
        object->SetSelected(false);
}

TMTObject* TDSVideo::GetSelectedMTObject() const {
    if (!DeviceOpened())
        return nullptr;
    for (const auto& object : m_objects)
        if (object->IsSelected())
            return object.get();
    return nullptr;
}

// The object must not be null. It is selected before the grid row moves, so that the grid's
// signal, which ends in On_SelectCell, finds it selected and stops there.
void TDSVideo::SelectMTObject(TMTObject* object) {
    ClearAllSelected();
    object->SetSelected(true);
    SetFObjectGridSelectedRow(object);
}

void TDSVideo::OnPaintPanelSelected(TPaintPanel* sender) {
    for (const auto& object : m_objects) {
        if (object->LabelPanel == sender) {
            SelectMTObject(object.get());
            return;
        }
    }
    ClearAllSelected();
}

// Selects the shape whose caption stands in the row. A row without a match leaves the selection
// alone, and canSelect is set to true in every case.
void TDSVideo::On_SelectCell(int /*column*/, int row, bool& canSelect) {
    canSelect = true;
    if (!m_objectGrid)
        return;
    const QString caption = CellText(*m_objectGrid, row, 0);
    for (const auto& object : m_objects) {
        if (object->ObjectCaption == caption) {
            if (!object->IsSelected()) {
                ClearAllSelected();
                object->SetSelected(true);
            }
            return;
        }
    }
}

void TDSVideo::OnStringGridSelect() {
    if (!m_objectGrid)
        return;
    bool canSelect = true;
    On_SelectCell(0, m_objectGrid->currentRow(), canSelect);
}

void TDSVideo::SetFObjectGridSelectedRow(TMTObject* object) {
    if (!m_objectGrid || !object)
        return;
    if (const int row = ObjectGridRow(object->ObjectCaption); row > 0)
        m_objectGrid->setCurrentCell(row, 0);
}

// ---- Grid

void TDSVideo::SetFObjectGrid(QTableWidget* grid) {
    if (grid == m_objectGrid)
        return;
    // Without this the old grid would go on selecting shapes after it was replaced. Passing null
    // only detaches the old one.
    disconnect(m_objectGridSelection);
    m_objectGrid = grid;
    if (!grid)
        return;
    grid->setRowCount(2);
    grid->setColumnCount(ObjectGridColumns);
    ClearObjectGridByIndex(0);
    ClearObjectGridByIndex(1);
    for (int column = 1; column < ObjectGridColumns; ++column)
        SetCellText(*grid, 0, column, QString::fromLatin1(ObjectGridHeadings[column - 1]));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // currentCellChanged passes the row first, while On_SelectCell takes the column first. The
    // connection is kept so that it can be cut later.
    m_objectGridSelection = connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        bool canSelect = true;
        On_SelectCell(column, row, canSelect);
    });
}

void TDSVideo::ClearObjectGridByIndex(int row) {
    if (!m_objectGrid || row < 0 || row >= m_objectGrid->rowCount())
        return;
    for (int column = 0; column < m_objectGrid->columnCount(); ++column)
        SetCellText(*m_objectGrid, row, column, QString());
}

// Row 0 holds the headings and is not searched. The grid is not tested for null here, so callers
// have to do that first.
int TDSVideo::ObjectGridRow(const QString& caption) const {
    for (int row = 1; row < m_objectGrid->rowCount(); ++row)
        if (CellText(*m_objectGrid, row, 0) == caption)
            return row;
    return -1;
}

// Writes only the columns this kind has and leaves the others as they are, so a reused row must be
// cleared first, as AddMTObject does.
void TDSVideo::WriteObjectGridRow(int row, const TMTObject& object) {
    for (const ShapeValue& value : ShapeValues(object))
        SetCellText(*m_objectGrid, row, GridColumn(value.name),
                    TMTObject::FormatValue(object.Digits(), value.value) + value.suffix);
}

// Removes the grid row only; DeleteMTObjects deals with the object and its label, and must keep
// the object alive until this has read its caption.
void TDSVideo::MTObjectDelete(TMTObject* object) {
    if (!m_objectGrid || !object)
        return;
    QTableWidget& grid = *m_objectGrid;
    const int row = ObjectGridRow(object->ObjectCaption);
    if (row < 0)
        return;
    ClearObjectGridByIndex(row);
    // Moves each lower row up by one before the last is dropped: with rows 0 to 3 and row 1
    // deleted, row 2 goes to 1 and row 3 to 2. The grid never shrinks below the heading and one
    // blank row.
    for (int i = row; i <= grid.rowCount() - 2; ++i)
        for (int column = 0; column < grid.columnCount(); ++column)
            SetCellText(grid, i, column, CellText(grid, i + 1, column));
    if (grid.rowCount() > 2)
        grid.setRowCount(grid.rowCount() - 1);
    else
        ClearObjectGridByIndex(1);
}

// ---- Change and re-measure

void TDSVideo::RefreshObjectUnits() {
    for (const auto& object : m_objects) {
        object->SetUnit(::MTUnitType(int(m_unit)));
        object->SetScaleValue(m_scaleValue);
        object->SetumPerPixelX(m_umPerPixelX);
        object->SetumPerPixelY(m_umPerPixelY);
        MTObjectChange(object.get());
    }
}

// Needed after a change to a shape's points, unit or scale. The measuring happens even without a
// grid.
void TDSVideo::MTObjectChange(TMTObject* object) {
    if (!object || !IsMeasuredKind(object->Kind))
        return;
    object->Measure();
    if (!m_objectGrid)
        return;
    if (const int row = ObjectGridRow(object->ObjectCaption); row > 0)
        WriteObjectGridRow(row, *object);
}

bool TDSVideo::AutoAdjustLineSize(TMTO_M_Line* line) {
    // The backup comes from the frame thread's next pass; without one running it would never come.
    if (!line || !m_threadControl.Running() || !StartBackup())
        return false;
    const int width = m_frameWidth.load();
    const int height = m_frameHeight.load();
    // BackupHolds confirms that the backup has the size read above, which is the one AutoFitLine
    // is given. Once StartBackup has succeeded, every way out calls BackupOver.
    if (!WaitForBackup() || !BackupHolds(width, height)) {
        BackupOver();
        return false;
    }
    {
        std::lock_guard lock(m_objectGuard);
        AutoFitLine(line, BackupFrame().data(), width, height);
    }
    BackupOver();
    MTObjectChange(line);
    return true;
}

// ---- Deletion

void TDSVideo::DeleteSelectedMTObject() {
    DeleteMTObjects(true);
}

void TDSVideo::DeleteAllMTObject() {
    DeleteMTObjects(false);
}

// m_selectedObject is a plain pointer to a listed shape and the label index is a position in the
// list, so both go stale on removal. That is why this runs under the same lock as the removal.
void TDSVideo::ForgetDrag() {
    m_selectedObject = nullptr;
    m_dragCode = -1;
    m_labelDragIndex = -1;
}

void TDSVideo::DeleteMTObjects(bool selectedOnly) {
    if (!DeviceOpened())
        return;
    const bool filtering = FilterEnabled();
    SetF_FilterEnabled(false);
    // The mouse handlers run on this thread too: MouseBusy is only set here
    // when a handler's own callback deletes, and then the handler finds its
    // drag forgotten below.
    m_mouseEditing = false;
    // Parks a running frame thread between passes; the object guard keeps a
    // pass that does not park in time from drawing what is freed.
    HoldFrameThread();

    // Takes over the shapes so that they leave the list under the guard but are destroyed only
    // after their labels and grid rows are dealt with. Being off the list, they can't be selected
    // again by a signal from the grid.
    std::vector<std::unique_ptr<TMTObject>> removed;
    {
        std::lock_guard lock(m_objectGuard);
        if (selectedOnly) {
            const auto selected = std::find_if(m_objects.begin(), m_objects.end(),
                                               [](const auto& object) { return object->IsSelected(); });
            if (selected != m_objects.end()) {
                removed.push_back(std::move(*selected));
                m_objects.erase(selected);
            }
        } else {
            // The standard leaves the content of a moved-from vector unspecified, so it is cleared
            // explicitly.
            removed = std::move(m_objects);
            m_objects.clear();
        }
        ForgetDrag();
    }
    for (auto& object : removed) {
        if (TPaintPanel* label = object->LabelPanel) {
            object->LabelPanel = nullptr;
            // The label may be the sender of the event that led here.
            label->hide();
            label->deleteLater();
        }
        MTObjectDelete(object.get());
    }
    removed.clear();

    ReleaseFrameThread();
    m_mouseEditing = true;
    SetF_FilterEnabled(filtering);
}

// ---- Frame drawing and labels

void TDSVideo::Paint_AllObject() {
    if (m_frameBuffer.empty())
        return;
    // Held for the whole loop, since a deletion or a drag on the GUI thread may change the list or
    // the points.
    std::lock_guard lock(m_objectGuard);
    const QRgb pen = m_pass.measurePenRgb;
    for (const auto& object : m_objects) {
        if (!IsMeasuredKind(object->Kind))
            continue;
        object->SetShapeColor(static_cast<unsigned char>(qRed(pen)), static_cast<unsigned char>(qGreen(pen)),
                              static_cast<unsigned char>(qBlue(pen)));
        object->Draw(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
    }
}

void TDSVideo::PaintAllObjectPanelToBitmap(QImage* bitmap) {
    if (!bitmap || bitmap->isNull())
        return;
    // Labels are child widgets and not part of the frame, so they are grabbed and drawn at their
    // picture positions. Grabbing a widget has to happen on the GUI thread.
    QPainter painter(bitmap);
    for (const auto& object : m_objects) {
        if (TPaintPanel* label = object->LabelPanel)
            painter.drawPixmap(label->pos() - ClientOrigin(), label->grab());
    }
}

TPaintPanel* TDSVideo::Paint_NewText(int x, int y, const QString& text) {
    TPaintPanel* label = NewPaintPanel(x, y, text);
    // Kept apart from the shapes' labels, so deleting shapes leaves these texts in place.
    m_textLabels.emplace_back(label);
    return label;
}

void TDSVideo::Paint_ModifyText(TPaintPanel* label, int index, const QString& text) {
    if (label)
        label->Modify(index, text);
}

void TDSVideo::Paint_Text_Add(TPaintPanel* label, const QString& text) {
    if (label)
        label->Add(text);
}

void TDSVideo::Paint_UpdateText(TPaintPanel* label) {
    if (label)
        label->ReAdjustSize();
}

// ---- Drawing wrappers (frame thread)

void TDSVideo::Paint_Dot(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        PlotPixel(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x, y, r, g, b);
}

void TDSVideo::Paint_Line(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawLine(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x1, y1, x2, y2, r, g, b);
}

void TDSVideo::Paint_Rectangle(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawRect(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x1, y1, x2, y2, r, g, b);
}

void TDSVideo::Paint_PolyLine(const TPoint* points, int count, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawPolyLine(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), points, count, r, g, b);
}

void TDSVideo::Paint_Polygon(const TPoint* points, int count, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawPolygon(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), points, count, r, g, b);
}

void TDSVideo::Paint_Ellipse(int x1, int y1, int x2, int y2, unsigned char r, unsigned char g, unsigned char b) {
    if (!m_frameBuffer.empty())
        DrawEllipse(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x1, y1, x2, y2, r, g, b);
}

void TDSVideo::Paint_DrawBmp(int x, int y, const QImage* bitmap) {
    CopyBitmapIntoFrame(
        m_frameBuffer.empty() ? nullptr : m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), x, y, bitmap,
        [](unsigned char* target, const unsigned char* source) { std::copy(source, source + 3, target); });
}

void TDSVideo::Paint_DrawBmpEx(int x, int y, const QImage* bitmap, unsigned char r, unsigned char g, unsigned char b) {
    // An alpha of 1 copies each pixel exactly, except those of the given key colour.
    Paint_DrawBmpEx2(x, y, bitmap, r, g, b, 1.0f);
}

void TDSVideo::Paint_DrawBmpEx2(int x, int y, const QImage* bitmap, unsigned char r, unsigned char g, unsigned char b,
                                float alpha) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(alpha > 0))
        return;
    const float a = std::min(alpha, 1.0f);
    CopyBitmapIntoFrame(m_frameBuffer.empty() ? nullptr : m_frameBuffer.data(), m_frameWidth.load(),
                        m_frameHeight.load(), x, y, bitmap, [=](unsigned char* target, const unsigned char* source) {
                            // Pixels are stored blue, green, red. Only an exact match with the key
                            // colour is left out; a near shade is still drawn.
                            if (source[0] == b && source[1] == g && source[2] == r)
                                return;
                            // Weights each channel and drops the fraction: with a = 0.25, a target
                            // of 100 and a source of 200 give 75 + 50 = 125.
                            for (int i = 0; i < 3; ++i)
                                target[i] =
                                    static_cast<unsigned char>((1 - a) * float(target[i]) + a * float(source[i]));
                        });
}

// Takes the value and the digits in the opposite order from FormatValue.
QString TDSVideo::xFloatToStr(float value, int digits) {
    return TMTObject::FormatValue(digits, value);
}
