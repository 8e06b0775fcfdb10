#pragma once

#include "imaging/mtobjects/mtobject.h"

#include <atomic>

// A circle: point 0 the centre, point 1 on the rim. Measures radius, area and
// perimeter.
class TMTO_M_Circle : public TMTObject {
public:
    static constexpr int MinPoints = 2;
    // The radius is the distance between the first two points; point 1 then
    // lies that far right of the centre.
    TMTO_M_Circle(const QString& name, const TPoint* points, int count);

    int Pick(int x, int y) override;
    void Draw(unsigned char* frame, int width, int height) override;
    // Takes the pixel radius from the points first, so a measurement right
    // after a handle moved shows the new circle.
    void Measure() override;

    float Area = 0;
    float Perimeter = 0;
    float Radius = 0;
    // The radius in pixels, from the last drawing or measurement.
    int RadiusPixels() const { return m_radiusPixels.load(); }

private:
    int RadiusFromPoints() const;

    std::atomic<int> m_radiusPixels{0};
};
