#include "imaging/countexunit.h"

TCountExUnit::TCountExUnit() {
    for (int i = 0; i < MaxClasses; ++i) {
        MinPixels[i] = 10;
        MaxPixels[i] = 10000000;
        MarkRed[i] = 255;
        MarkGreen[i] = 0;
        MarkBlue[i] = 0;
        Counts[i] = 0;
    }
}
