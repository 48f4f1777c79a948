#include "Twips.h"

#include <QFontInfo>
#include <QLabel>

#include <cmath>

int TwipsToPixels(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

void PlaceTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

namespace {

// Families whose default fallback (a wide sans) would overflow the designed
// boxes get a stand-in of about their width: fontconfig maps Arial to its
// metric-compatible free family, and Comic Neue is a free family drawn after
// Comic Sans MS.
QString NarrowStandIn(const QString& family) {
    if (family == QLatin1String("MS Sans Serif") || family == QLatin1String("Small Fonts"))
        return QStringLiteral("Arial");
    if (family == QLatin1String("Comic Sans MS"))
        return QStringLiteral("Comic Neue");
    return QString();
}

}  // namespace

QFont DesignFont(const QString& family, double points, bool bold) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    const QString standIn = NarrowStandIn(family);
    if (!standIn.isEmpty() && QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0) {
        font.setFamily(standIn);
        font.setStyleHint(QFont::AnyStyle);  // a style hint would pull back to the default sans
    }
    return font;
}

void SizeLabelToText(QLabel* label) {
    const QPoint topLeft = label->pos();
    label->adjustSize();
    label->move(topLeft);
}
