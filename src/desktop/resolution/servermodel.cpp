#include "desktop/resolution/servermodel.h"

#include <algorithm>

TServerModel ReadServerModel(const QString& model) {
    if (model == QStringLiteral("?"))
        return {TServerFamily::NotDetected, 0};

    const QStringView family = QStringView(model).left(4);
    TServerModel result;
    if (family == u"R350")
        result.Family = TServerFamily::R350;
    else if (family == u"R650")
        result.Family = TServerFamily::R650;
    else
        return result;

    bool ok = false;
    const int count = QStringView(model).mid(5).toInt(&ok, 10);
    // Below zero means no camera to every reader of the count, so it reads as 0.
    result.CameraCount = ok ? std::clamp(count, 0, MaxCameraCount) : UnreadableCameraCount;
    return result;
}
