// Modal message boxes with an icon and an OK button.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

enum class MessageIcon { Error, Exclamation, Information };

void ShowMessageBox(QWidget* parent, const QString& text, const QString& title, MessageIcon icon);

// Test hook: while an observer is set, boxes are handed to it, not shown.
// An empty function shows boxes again.
using MessageBoxObserver = std::function<void(const QString& text, const QString& title, MessageIcon icon)>;
void SetMessageBoxObserver(MessageBoxObserver observer);
