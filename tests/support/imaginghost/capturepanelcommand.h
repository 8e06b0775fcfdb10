#pragma once

class QCommandLineParser;

// imaginghost's capture-panel mode (--capture-panel): the toolkit's capture panel on
// the --source, with motion detection, an MPEG-4 recording and a still.
void addCapturePanelOptions(QCommandLineParser& parser);
// Exit status: 0 done, 1 refused or failed.
int runCapturePanel(const QCommandLineParser& parser);
