#pragma once

#include "imaging/mtobjects/mtobject.h"

#include <atomic>

// An axis-parallel ellipse: point 0 the centre, point 1 the end of the
// horizontal half axis, point 2 the end of the vertical one. Measures both
// half axes (the larger as major), area and perimeter.
class TMTO_M_Ellipse : public TMTObject {
public:
    static constexpr int MinPoints = 2;
    // Starts as the circle through the first two points: point 1 right of
    // the centre, point 2 above it.
    TMTO_M_Ellipse(const QString& name, const TPoint* points, int count);

    int Pick(int x, int y) override;
    void Draw(unsigned char* frame, int width, int height) override;
    // Takes the half axes from the points first, as the circle does.
    void Measure() override;

    float Area = 0;
    float Perimeter = 0;
    float MajorHalfAxis = 0;
    float MinorHalfAxis = 0;
    // The half axes in pixels, from the last drawing or measurement.
    int HalfAxisX() const { return m_halfAxisX.load(); }
    int HalfAxisY() const { return m_halfAxisY.load(); }

private:
    void HalfAxesFromPoints();

    std::atomic<int> m_halfAxisX{0};
    std::atomic<int> m_halfAxisY{0};
};
