#include "platform/gui/Twips.h"

#include <QFontDatabase>
#include <QLabel>
#include <QSet>

#include <cmath>
#include <cstdio>

int TwipsToPixels(int twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

void PlaceTwips(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

namespace {

// The windows were laid out for these families. Each is always drawn with a
// named free family of the same widths, whatever else the machine has, so a
// font a user installed cannot change the layout: Liberation Sans has Arial's
// metrics (and is about as wide as the narrow UI families), Comic Neue is
// drawn after Comic Sans MS.
struct StandIn {
    const char* designed;
    const char* family;
    const char* package;
};

constexpr StandIn kStandIns[] = {
    {"MS Sans Serif", "Liberation Sans", "fonts-liberation2"},
    {"Small Fonts", "Liberation Sans", "fonts-liberation2"},
    {"Arial", "Liberation Sans", "fonts-liberation2"},
    {"Comic Sans MS", "Comic Neue", "fonts-comic-neue"},
};

const StandIn* StandInFor(const QString& family)
{
    for (const StandIn& standIn : kStandIns)
        if (family.compare(QLatin1String(standIn.designed), Qt::CaseInsensitive) == 0)
            return &standIn;
    return nullptr;
}

bool FamilyInstalled(const char* family)
{
    return QFontDatabase::families().contains(QLatin1String(family), Qt::CaseInsensitive);
}

QString MissingFamilyMessage(const StandIn& standIn)
{
    return QStringLiteral("font family \"%1\" is missing (install the Debian package %2); the captions will not fit")
        .arg(QLatin1String(standIn.family), QLatin1String(standIn.package));
}

// Said once per family and program, on the error stream.
void WarnIfMissing(const StandIn& standIn)
{
    static QSet<QString> warned;
    const QString family = QLatin1String(standIn.family);
    if (warned.contains(family) || FamilyInstalled(standIn.family))
        return;
    warned.insert(family);
    std::fprintf(stderr, "%s\n", MissingFamilyMessage(standIn).toLocal8Bit().constData());
}

} // namespace

QFont DesignFont(const QString& family, double points, bool bold)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    if (const StandIn* standIn = StandInFor(family)) {
        WarnIfMissing(*standIn);
        font.setFamily(QLatin1String(standIn->family));
        font.setStyleHint(QFont::AnyStyle); // a style hint would pull back to the default sans
    }
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QStringList MissingDesignFonts()
{
    QStringList missing;
    for (const StandIn& standIn : kStandIns) {
        const QString message = MissingFamilyMessage(standIn);
        if (!FamilyInstalled(standIn.family) && !missing.contains(message))
            missing << message;
    }
    return missing;
}

void SizeLabelToText(QLabel* label)
{
    const QPoint topLeft = label->pos();
    label->adjustSize();
    label->move(topLeft);
}
