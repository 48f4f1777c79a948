// Placement and fonts of controls designed in twips (15 twips per pixel).
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

int TwipsToPixels(int twips);
// Left, top, width and height in twips; positions are relative to the parent.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);
// A font asked for by name: where the system lacks it ("MS Sans Serif",
// "Comic Sans MS", "Small Fonts"), Qt falls back to the nearest family; the
// two narrow UI families fall back to a family of about their width.
QFont DesignFont(const QString& family, double points, bool bold = false);
// A label sized to its text, keeping its top-left corner.
void SizeLabelToText(QLabel* label);
