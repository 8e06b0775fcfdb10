#include "imaging/dsvideo/tdsvideo.h"

namespace {

struct UnitEntry {
    const char* text;
    double factor; // length units per micrometre
};

// MT_um to MT_pixel; MT_pixel counts pixels and has no factor.
constexpr UnitEntry Units[] = {
    {" um", 1.0}, {" mm", 0.001}, {" cm", 0.0001}, {" inch", 0.001 * 0.0393700787401574825}, {" pixel", 0.0}};

} // namespace

void TDSVideo::RecomputeUnitScales() {
    if (m_unit == MT_other)
        return;
    const UnitEntry& entry = Units[m_unit];
    m_unitText = QString::fromLatin1(entry.text);
    if (m_unit == MT_pixel) {
        m_unitScaleX = 1.0f;
        m_unitScaleY = 1.0f;
    } else {
        m_unitScaleX = float(m_umPerPixelX * entry.factor * m_scaleValue);
        m_unitScaleY = float(m_umPerPixelY * entry.factor * m_scaleValue);
    }
    std::lock_guard lock(m_unitTextGuard);
    m_areaUnitText = QStringLiteral(" sq") + m_unitText.trimmed();
}

void TDSVideo::SetFunit(MTUnitType value) {
    if (value == m_unit)
        return;
    m_unit = value;
    RecomputeUnitScales();
    m_objects.ApplyUnits(ObjectUnits());
}

void TDSVideo::SetF_umPerPixel_X(float value) {
    if (value == m_umPerPixelX)
        return;
    m_umPerPixelX = value;
    RecomputeUnitScales();
    m_objects.ApplyUnits(ObjectUnits());
}

void TDSVideo::SetF_umPerPixel_Y(float value) {
    if (value == m_umPerPixelY)
        return;
    m_umPerPixelY = value;
    RecomputeUnitScales();
    m_objects.ApplyUnits(ObjectUnits());
}

void TDSVideo::SetFScaleValue(float value) {
    if (value == m_scaleValue)
        return;
    m_scaleValue = value;
    RecomputeUnitScales();
    m_objects.ApplyUnits(ObjectUnits());
}

QString TDSVideo::UnitText() const {
    return m_unitText;
}

QString TDSVideo::AreaUnitText() const {
    std::lock_guard lock(m_unitTextGuard);
    // A copy of its own, not a share: a shared text is freed by whichever thread lets go of it last, and the main
    // thread's release happens inside Qt, where no lock of ours orders it after the frame thread's.
    return QString(m_areaUnitText.constData(), m_areaUnitText.size());
}
