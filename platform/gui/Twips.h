// Placement and fonts of controls designed in twips (15 twips per pixel).
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

int TwipsToPixels(int twips);
// Left, top, width and height in twips; positions are relative to the parent.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);
// A font asked for by the name the window was designed with. "MS Sans Serif",
// "Small Fonts", "Arial" and "Comic Sans MS" are always drawn with a named
// free family of their widths (a missing one is reported once on stderr,
// naming its Debian package); other names go to Qt's own matching.
QFont DesignFont(const QString& family, double points, bool bold = false);
// One line per stand-in family that is not installed, naming its package;
// empty when every window's layout can hold.
QStringList MissingDesignFonts();
// A label sized to its text, keeping its top-left corner.
void SizeLabelToText(QLabel* label);
