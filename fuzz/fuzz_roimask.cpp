// A region-of-interest mask file as LoadROIMaskFromFile takes it: the BMP is
// decoded into a 176 x 144 mask, put into a slot, shown and drawn over a
// picture of each size the overlay tints.

#include "camlet/roi/roimaskfile.h"
#include "camlet/roi/vtroi_for_client.h"
#include "fuzzsupport.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int maskWidth = 176, maskHeight = 144;
    QString error;
    std::optional<QImage> mask =
        TROIMaskFile::Decode(fuzzsupport::bytes(data, size), QStringLiteral("fuzz.bmp"), maskWidth, maskHeight, error);
    if (mask &&
        (mask->width() != maskWidth || mask->height() != maskHeight || mask->format() != QImage::Format_Indexed8))
        std::abort();
    TVtROI_FOR_CLIENT regions(0, 1);
    regions.SetMouseActive(true);
    regions.AcceptLoadedMask(3, std::move(mask), error);
    regions.SetShownMask(3);
    for (const auto& [width, height] : {std::pair{176, 144}, std::pair{352, 288}}) {
        std::vector<unsigned char> frame(std::size_t(width) * height * 3, 0x80);
        regions.DrawOverlay(frame.data(), width, height);
    }
    return 0;
}
