#pragma once

#include "platform/capture/captureformat.h"

#include <optional>
#include <vector>

namespace platform::capture {

// A device's V4L2 inputs seen as an analog crossbar: one output pin (index 0,
// the video decoder) and one input pin per V4L2 input, in the device's order.
// Routing output 0 to input i selects V4L2 input i. No pin has a related
// (audio) pin.

// Physical connector types of the published enumeration.
constexpr int ConnectorVideoTuner = 1;
constexpr int ConnectorVideoComposite = 2;
constexpr int ConnectorVideoSVideo = 3;
constexpr int ConnectorVideoUsb = 11;
constexpr int ConnectorVideoDecoder = 12;
constexpr int ConnectorVideoBlack = 15;

constexpr int CrossbarOutputCount = 1;

struct CrossbarPin {
    int relatedPin = -1;
    int physicalType = 0;

    friend bool operator==(const CrossbarPin&, const CrossbarPin&) = default;
};

// A tuner input is a tuner; otherwise the name tells (S-Video, Composite,
// Black, USB, Camera or Webcam for a camera on USB), and any other input
// counts as composite.
int ConnectorTypeOfInput(const VideoInput& input);
std::optional<CrossbarPin> CrossbarPinInfo(const std::vector<VideoInput>& inputs, bool isInput, int index);
bool CrossbarCanRoute(int inputCount, int output, int input);

} // namespace platform::capture
