/*
 * Builds the request texts for the resolution server: both builders share one layout and differ in
 * keyword and in whether the product ID must first be converted from text.
 */
#include "desktop/resolution/resolutionrequest.h"

namespace {

QString buildRequest(const QString& keyword, qint32 productId, const QString& idCheckCode, const QString& password) {
    return keyword + u'~' + QString::number(productId) + u'~' + idCheckCode + u'~' + password + u'^';
}

} // namespace

qint32 ProductIdNumber(const QString& storedId) {
    bool ok = false;
    const qint32 number = storedId.toInt(&ok, 10);
    // A number beyond 32 bits, such as "3000000000", fails to convert and also gives 0.
    return ok ? number : 0;
}

QString BuildRead1Request(const QString& storedId, const QString& idCheckCode, const QString& password) {
    return buildRequest(QStringLiteral("Read1"), ProductIdNumber(storedId), idCheckCode, password);
}

QString BuildReadRequest(qint32 productId, const QString& idCheckCode, const QString& password) {
    return buildRequest(QStringLiteral("Read"), productId, idCheckCode, password);
}
