#pragma once

#include <QLatin1StringView>

// Names that server and client agree on over the session bus.
namespace platform::automation::bus {

inline constexpr QLatin1StringView classObjectPath{"/ClassObject"};
inline constexpr QLatin1StringView classObjectInterface{"Halvorix.Automation.ClassObject"};
inline constexpr QLatin1StringView createInstanceMethod{"CreateInstance"};

inline constexpr QLatin1StringView objectPathPrefix{"/Objects/"};
inline constexpr QLatin1StringView objectInterface{"Halvorix.Automation.Object"};
inline constexpr QLatin1StringView releaseMethod{"Release"};

// A single-use class object that has served its one creation; the caller asks
// the ProgID again and reaches another process.
inline constexpr QLatin1StringView classRevokedError{"Halvorix.Automation.Error.ClassRevoked"};
// The server runs under other settings than the creator's (see CreatorSettings) and cannot serve it.
inline constexpr QLatin1StringView otherSettingsError{"Halvorix.Automation.Error.OtherSettings"};
// A method of the program's interface threw instead of answering.
inline constexpr QLatin1StringView failedError{"Halvorix.Automation.Error.Failed"};

} // namespace platform::automation::bus
