#pragma once

#include <QString>

// The model a resolution server reports for a video server: "?" when it has
// not detected it, else a four-character family name ("R350", "R650"), one
// separator character and the camera count ("R650-16").

enum class TServerFamily { NotDetected, R350, R650, Unrecognised };

struct TServerModel {
    TServerFamily Family = TServerFamily::Unrecognised;
    // Meaningful for the two families only.
    int CameraCount = 0;

    bool operator==(const TServerModel&) const = default;
};

// The most cameras a server of the system has: a count read from a reply is
// kept to this, so a reply naming millions of cameras cannot make a client
// build millions of camera tabs.
inline constexpr int MaxCameraCount = 16;

// The count taken when the text after the family name is no number.
inline constexpr int UnreadableCameraCount = 4;

// The family by the first four characters (case-sensitive), the camera count
// from the sixth character on, kept to 0..MaxCameraCount.
TServerModel ReadServerModel(const QString& model);
