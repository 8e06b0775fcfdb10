#pragma once

// imaginghost --objects: measurement objects added on the measuring panel,
// with their measured values printed. Returns the exit status, or -1 when the
// arguments do not start with --objects.
int runMeasuringObjectsCommand(int argc, char* argv[]);
