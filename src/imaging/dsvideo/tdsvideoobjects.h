#pragma once

#include "imaging/mtobjects/mtobject.h"

#include <QMetaObject>
#include <QPointer>
#include <QRgb>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QImage;
class QTableWidget;
class QWidget;
class TPaintPanel;

// The measuring panel's measurement objects: the list of objects in order of
// creation, each with its label, the free text labels, the one selection that
// objects, labels and the object grid share, and the grid's rows.
//
// The list and every object's points are under one guard: the main thread
// changes them under it (Add, Reshape, Remove) and the frame thread draws them
// under it, so nothing the frame thread reads is moved half-way or freed under
// it. Labels and the grid belong to the main thread.
//
// Threads: Draw runs on the frame thread; every other member on the main
// thread, the only one that changes the list, so its readers there need no
// guard.
class TDSVideoObjects {
public:
    // The unit and scale every object measures in.
    struct Units {
        MTUnitType unit;
        float scaleValue;
        float umPerPixelX;
        float umPerPixelY;
    };

    // panel: the widget the labels float over, in its client coordinates, and whose font they take.
    explicit TDSVideoObjects(QWidget& panel) : m_panel(panel) {}
    ~TDSVideoObjects();
    TDSVideoObjects(const TDSVideoObjects&) = delete;
    TDSVideoObjects& operator=(const TDSVideoObjects&) = delete;

    // ---- The list

    // A new object of that shape from the points, labelled, measured, listed in the grid and the only one
    // selected; null for fewer points than the shape needs.
    TMTObject* Add(TMTObject::ShapeKind kind, const TPoint* points, int count, const Units& units);
    // The prefix with the smallest number from 1 that no object's caption has.
    QString NewCaption(const QString& prefix) const;
    bool Contains(const QString& caption) const;
    int Count() const { return int(m_objects.size()); }
    // The object at index (list order), null outside the list.
    TMTObject* At(int index) const;
    // The last object of a measured kind whose shape or handle (x, y) hits, and its hit code; null when none.
    TMTObject* PickAt(int x, int y, int& hit) const;
    // The first object whose label strictly holds (x, y); -1 when none.
    int LabelAt(int x, int y) const;
    // Changes the object's points under the guard (so the frame thread never draws them half-way), then measures
    // it again and rewrites its grid row.
    void Reshape(TMTObject* object, const std::function<void(TMTObject&)>& change);
    // Measures the object again and rewrites its grid row; nothing for a kind that is not measured.
    void Change(TMTObject* object);
    void ApplyUnits(const Units& units);
    // Takes the first selected object, or every object, off the list and frees it with its label and grid row.
    void Remove(bool selectedOnly);

    // ---- Labels

    // A label over the panel at (x, y) holding one line of text, sized to it.
    TPaintPanel* NewLabel(int x, int y, const QString& text);
    // A free text label, kept until the panel goes.
    TPaintPanel* NewText(int x, int y, const QString& text);
    // Every object's label drawn onto bitmap where it floats over the picture.
    void DrawLabels(QImage* bitmap) const;

    // ---- Selection

    void ClearSelection();
    TMTObject* Selected() const;
    // Makes object the only one selected and moves the grid to its row.
    void Select(TMTObject* object);
    // The object whose label this is, or none.
    void SelectByLabel(TPaintPanel* label);
    // The object whose caption grid row row holds, unless it is selected already.
    void SelectByGridRow(int row);
    void SelectByCurrentGridRow();
    void ShowInGrid(TMTObject* object);

    // ---- The object grid (not owned)

    QTableWidget* Grid() const { return m_grid; }
    // Lays out a new grid with its headings and follows its current row; existing objects are not listed.
    void SetGrid(QTableWidget* grid);
    void ClearGridRow(int row);
    // Removes the object's row, moving the rows below up; one data row always stays.
    void RemoveGridRow(TMTObject* object);

    // ---- Drawing (frame thread)

    // Every measured object in the pen colour, into a bottom-up 24-bit frame.
    void Draw(unsigned char* frame, int width, int height, QRgb pen);

private:
    int GridRowOf(const QString& caption) const;
    void WriteGridRow(int row, const TMTObject& object);
    QPoint ClientOrigin() const;

    QWidget& m_panel;
    mutable std::mutex m_guard;
    std::vector<std::unique_ptr<TMTObject>> m_objects;
    std::vector<QPointer<TPaintPanel>> m_textLabels;
    QPointer<QTableWidget> m_grid;
    QMetaObject::Connection m_gridSelection;
};
