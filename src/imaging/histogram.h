#pragma once

#include "imaging/histogramdata.h"

class QImage;

// Fills data from a 24-bit picture (QImage::Format_BGR888); false, with data
// untouched, for any other format. A picture without pixels gives a record of
// zeros.
bool HistogramEx(const QImage* bitmap, MT_HistogramData* data);

// Otsu's threshold of the luma counts: the smallest level whose between-class
// variance is the largest, 0 to 255; -1 for null data, no pixels or a single level.
int AutoThresholdEx(const MT_HistogramData* data);
