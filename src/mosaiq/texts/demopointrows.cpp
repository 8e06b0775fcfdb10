/*
 * Cuts the table's block of demonstration texts into runs of DemoPointTexts: the first text of a
 * run is the name, and the remaining 12 followed by the two port texts become the sub-items for
 * THostEntry::FromRow, in that order.
 */
#include "mosaiq/texts/demopointrows.h"

namespace mosaiq {

QList<THostEntry> DemoPointRows(const TTextTable& texts) {
    QList<THostEntry> points;
    for (int point = 0; point < TTextTable::DemoPointCount; ++point) {
        const int first = TTextTable::DemoPointFirst + point * TTextTable::DemoPointTexts;
        if (texts.Text(first) == QLatin1String(TTextTable::NoDemoName))
            continue;
        QStringList subItems;
        for (int text = 1; text < TTextTable::DemoPointTexts; ++text)
            subItems.append(texts.Text(first + text));
        subItems << DefaultVideoPortText(0) << DefaultControlPortText(0);
        points.append(THostEntry::FromRow(texts.Text(first), subItems));
    }
    return points;
}

} // namespace mosaiq
