#pragma once

#include "imaging/mtobjects/mtobject.h"

// An open freehand line through n points; measures its length. Caught only
// on its sides; while selected it shows handles at both ends that cannot be
// caught.
class TMTO_M_FreeLine : public TMTObject {
public:
    static constexpr int MinPoints = 2;
    TMTO_M_FreeLine(const QString& name, const TPoint* points, int count);

    int Pick(int x, int y) override;
    void Draw(unsigned char* frame, int width, int height) override;
    void Measure() override;

    float Length = 0;
};
