#include "imaging/dsvideo/tdsvideo.h"

// The measuring panel's share of the device controls: which source the shared members reach, and the two
// changes its frame thread must not see happen under it (the format dialog and the TV standard), for which
// the preview is torn down and built again.

platform::capture::CaptureSource* TDSVideo::CaptureSourceOfPanel() const {
    return m_previewing ? m_source.get() : nullptr;
}

bool TDSVideo::ApplyTvStandard(platform::capture::DeviceControls& controls, std::uint32_t standard) {
    if (!m_previewing)
        return controls.setTvStandard(standard);
    TearPreview();
    const bool set = controls.setTvStandard(standard);
    BuildPreview(false, 640, 480, false, QString());
    return set;
}

bool TDSVideo::Show_WDMCaptureDialog_Pin() {
    if (!F_HasWDMCaptureDialog_Pin() || !m_source)
        return false;
    TearPreview();
    if (const auto chosen = RunFormatDialog(m_source->device(), parentWidget() ? parentWidget() : this))
        m_source->setFormat(*chosen);
    BuildPreview(false, 640, 480, false, QString());
    return true;
}
