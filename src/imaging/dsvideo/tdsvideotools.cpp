#include "imaging/dsvideo/tdsvideo.h"

// The per-frame drawing of the mouse tools (shape preview, region outline,
// scale mark, cross-hair) arrives with the tools; until then a pass draws
// nothing of its own here.
void TDSVideo::OnMTAction(unsigned char /*red*/, unsigned char /*green*/, unsigned char /*blue*/) {}

void TDSVideo::Paint_Cursor(int /*x*/, int /*y*/, const QImage& /*mark*/, unsigned char /*tRed*/,
                            unsigned char /*tGreen*/, unsigned char /*tBlue*/, unsigned char /*red*/,
                            unsigned char /*green*/, unsigned char /*blue*/) {}
