#pragma once

class TMTO_M_Line;

// Moves a line's ends onto the outermost strong luma steps along it in a
// 24-bit bottom-up frame: the line is first cut to its samples inside the
// frame, then its start goes just past the last step forward and its end just
// before the first step backward, a step counting when it exceeds the
// line's FitFactor share of the strongest one. Lines of 2 pixels or less,
// lines whose ends coincide and lines with no sample inside the frame keep
// their points. The line is not measured again.
//
// Threads: any, on a frame the caller owns and with the line's points held
// still (the measuring panel runs it on the main thread on a copy of a frame).
void AutoFitLine(TMTO_M_Line* line, const unsigned char* frame, int width, int height);
