#pragma once

// imaginghost --panel: the measuring panel on a named source. Returns the
// exit status, or -1 when the arguments do not start with --panel.
int runMeasuringPanelCommand(int argc, char* argv[]);
