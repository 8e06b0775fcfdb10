#pragma once

#include "camlet/media/point.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class TPaintPanel;

enum MTUnitType : unsigned char { MT_um = 0, MT_mm = 1, MT_cm = 2, MT_inch = 3, MT_pixel = 4, MT_other = 5 };

// One measurement shape laid over the measuring panel's picture: its points
// in frame pixels (y from the top), the unit and scale it measures in, its
// colour and selection, and the label panel its values are written to. The
// eight shapes add the geometry: drawing, hit tests and measuring.
//
// Threads: Draw runs on the panel's frame thread; everything else runs on the
// main thread, Measure included, since it writes the label. Draw reads the
// points, so the owner moves points and frees objects only while no Draw of
// the object runs (the panel serialises both under its object guard). The
// selection and the colour are kept behind accessors and read whole; so are
// the values Draw derives for the circle and the ellipse, as Measure reads
// them on the main thread.
class TMTObject {
public:
    enum ShapeKind : std::int16_t {
        KindLine = 0,
        KindRectangle = 1,
        KindPolygon = 2,
        KindCircle = 3,
        KindEllipse = 4,
        KindIrregular = 5,
        KindAngle = 6,
        KindFreeLine = 8,
    };
    enum class ValueName { Length, Width, Height, Area, Perimeter, Radius, MajorHalfAxis, MinorHalfAxis, Angle };

    // Copies count points (none for a null list or a count below 1).
    TMTObject(const QString& name, const TPoint* points, int count);
    virtual ~TMTObject();
    TMTObject(const TMTObject&) = delete;
    TMTObject& operator=(const TMTObject&) = delete;

    // Selects or deselects; the label shows the selection and folds its value lines in or out with it.
    virtual void SetSelected(bool flag);
    // Handle number 1 to n, 0 on the outline, -1 nothing.
    virtual int Pick(int x, int y);
    virtual void Draw(unsigned char* frame, int width, int height) = 0;
    // Computes the shape's values and rewrites the label lines whose text changed.
    virtual void Measure() = 0;

    // The setters ignore zero micrometres per pixel or scale and unchanged
    // values; none measures again.
    void SetUnit(MTUnitType unit);
    void SetScaleValue(float value);
    void SetumPerPixelX(float value);
    void SetumPerPixelY(float value);

    // The value printed with digits 0 to 9 after the point (3 for any other
    // count), without leading blanks.
    static QString FormatValue(int digits, float value);
    // Digits in use for the current unit.
    int Digits() const { return UnitDigits[std::size_t(DigitIndex)]; }

    int PointCount() const { return int(Points.size()); }

    // Selected: handles are drawn and caught (SetSelected changes it).
    bool IsSelected() const { return m_isSelected.load(); }
    // Red, green, blue: the drawing colour, set by the panel before drawing.
    std::array<unsigned char, 3> ShapeColor() const;
    void SetShapeColor(unsigned char red, unsigned char green, unsigned char blue);

    MTUnitType MeasureUnit = MT_um;
    float ScaleValue = 2.0f;
    std::array<int, 5> UnitDigits{2, 4, 5, 6, 2};
    int DigitIndex = 0;
    std::array<QString, 5> UnitTexts{QStringLiteral(" um"), QStringLiteral(" mm"), QStringLiteral(" cm"),
                                     QStringLiteral(" inch"), QStringLiteral(" pixel")};
    std::array<QString, 9> ValueNames{QStringLiteral("Length"),
                                      QStringLiteral("Width"),
                                      QStringLiteral("Height"),
                                      QStringLiteral("Area"),
                                      QStringLiteral("Perimeter"),
                                      QStringLiteral("Radius"),
                                      QStringLiteral("Major half axis"),
                                      QStringLiteral("Minor half axis"),
                                      QStringLiteral("Angle")};
    QString SquareText = QStringLiteral(" sq");
    QString DegreeText = QStringLiteral(" deg");
    QString UnitText = QStringLiteral(" um");
    QString AreaUnitText = QStringLiteral(" squm");
    float umPerPixelX = 1.0f;
    float umPerPixelY = 1.0f;
    float ScaleX = 2.0f;
    float ScaleY = 2.0f;
    std::vector<TPoint> Points;
    std::int16_t Kind = -1;
    QString ObjectCaption;
    // Owned by the panel; the panel clears it before freeing the label.
    TPaintPanel* LabelPanel = nullptr;
    int HandleSize = 2;

protected:
    struct LabelValue {
        ValueName name;
        float value;
        const QString& suffix;
    };

    // Label line i becomes "name : value suffix" for values[i]; lines whose
    // text is already the same are left alone, so a measurement that changes
    // nothing repaints nothing, and a unit change shows even when the figures
    // stay the same.
    void WriteLabel(std::initializer_list<LabelValue> values);

    // First handle (numbered from 1) whose square holds (x, y), testing the
    // points from first to last or from last to first; -1 when unselected or none.
    int PickHandle(int x, int y, bool lastFirst) const;
    // 0 when (x, y) lies on a side (k to k + 1, and the closing side when closed), else -1.
    int PickSides(int x, int y, bool closed) const;
    static bool OnSegment(TPoint a, TPoint b, int x, int y);

    void DrawSides(unsigned char* frame, int width, int height, bool closed) const;
    void DrawHandle(unsigned char* frame, int width, int height, TPoint at) const;
    void DrawLineTo(unsigned char* frame, int width, int height, TPoint from, TPoint to) const;

    // A side's length in the current unit.
    double ScaledLength(TPoint a, TPoint b) const;
    double OutlineLength(bool closed) const;
    // The closed outline's area in square units, whatever its turning direction.
    double EnclosedArea() const;

private:
    void RecomputeUnit();

    std::atomic<bool> m_isSelected{true};
    // Red in bits 16 to 23, green 8 to 15, blue 0 to 7: a colour is read whole, never mixed with the one before.
    std::atomic<std::uint32_t> m_shapeColor{0x00ff00};
};
