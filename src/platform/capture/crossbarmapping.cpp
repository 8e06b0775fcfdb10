/*
 * Presents a device's V4L2 inputs as the pins of an analog crossbar: it picks a connector type for
 * each input and checks pin numbers. It works from its arguments alone, so an answer is only as
 * fresh as the input list the caller passes.
 */
#include "platform/capture/crossbarmapping.h"

#include <linux/videodev2.h>

namespace platform::capture {

int ConnectorTypeOfInput(const VideoInput& input) {
    if (input.type == V4L2_INPUT_TYPE_TUNER)
        return ConnectorVideoTuner;
    // The tests run in order and the first hit wins: "Black Camera" becomes the black connector,
    // not the USB one.
    const QString name = input.name.toLower();
    if (name.contains(QLatin1String("s-video")) || name.contains(QLatin1String("svideo")))
        return ConnectorVideoSVideo;
    if (name.contains(QLatin1String("composite")))
        return ConnectorVideoComposite;
    if (name.contains(QLatin1String("black")))
        return ConnectorVideoBlack;
    if (name.contains(QLatin1String("usb")) || name.contains(QLatin1String("camera")) ||
        name.contains(QLatin1String("webcam")))
        return ConnectorVideoUsb;
    return ConnectorVideoComposite;
}

std::optional<CrossbarPin> CrossbarPinInfo(const std::vector<VideoInput>& inputs, bool isInput, int index) {
    if (index < 0)
        return std::nullopt;
    if (!isInput)
        return index < CrossbarOutputCount ? std::optional(CrossbarPin{-1, ConnectorVideoDecoder}) : std::nullopt;
    // The negative case returned above, so the cast cannot turn -1 into a huge index.
    if (std::size_t(index) >= inputs.size())
        return std::nullopt;
    return CrossbarPin{-1, ConnectorTypeOfInput(inputs[std::size_t(index)])};
}

bool CrossbarCanRoute(int inputCount, int output, int input) {
    return output >= 0 && output < CrossbarOutputCount && input >= 0 && input < inputCount;
}

} // namespace platform::capture
