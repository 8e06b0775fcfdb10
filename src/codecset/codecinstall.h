#pragma once

#include <QString>

class TMessageOutput;

// Installs the MP42 codec driver on this machine: the driver carried by the program is written unchanged into
// the machine-wide driver folder as CodecFileName, and registered in the machine hive's compressor table as
// "vidc.mp42" naming that file, so that every program's compressor table finds it there.

inline constexpr char CodecFileName[] = "mpg4c32.dll";
// Where the program carries the driver, as a resource of type "FILE" named "MPG4C32".
inline constexpr char CodecResourcePath[] = ":/FILE/MPG4C32";
inline constexpr char InstallFailedCaption[] = "Install Vantrell MPEG-4 Codec V2";
inline constexpr char InstalledCaption[] = "Vantrell MPEG-4 Codec V2";
inline constexpr char InstalledText[] = "Installed successfully.";
// Exit codes; a process shows them as 255 and 254.
inline constexpr int FileStepFailed = -1;
inline constexpr int RegistrationStepFailed = -2;

// Writes the driver read from resourcePath into the driver folder; empty on success, else the failure's text.
QString InstallCodecFile(const QString& resourcePath);
// Registers the written driver in the machine hive; empty on success, else the failure's text.
QString WriteDrivers32Registry();

// Both steps, the outcome shown through output; returns the exit code. A failed registration leaves the written
// file in place. Main thread.
int RunCodecSet(TMessageOutput& output, const QString& resourcePath = QString::fromLatin1(CodecResourcePath));
