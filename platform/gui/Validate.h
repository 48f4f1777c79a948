// The Validate event of a box: the handler runs when the keyboard focus
// leaves `box` for another control of the same window, so a button that takes
// the focus by a click sees the handler run before its own Click.
// Validation always accepts: the focus moves on.
#pragma once

#include <QWidget>

#include <functional>

void OnValidate(QWidget* box, std::function<void()> handler);
