/*
 * Shows a modal message box with an OK button, or hands its contents to an observer held for the
 * whole process when one is set; ShowMessageBox then returns without creating a box.
 */
#include "platform/gui/MessageBox.h"

#include <QMessageBox>

namespace {

MessageBoxObserver& Observer()
{
    static MessageBoxObserver observer;
    return observer;
}

QMessageBox::Icon QtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    }
    // Reached only by a value outside the three enumerators, which gets no icon.
    return QMessageBox::NoIcon;
}

} // namespace

void ShowMessageBox(QWidget* parent, const QString& text, const QString& title, MessageIcon icon)
{
    if (Observer()) {
        Observer()(text, title, icon);
        return;
    }
    QMessageBox box(QtIcon(icon), title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void SetMessageBoxObserver(MessageBoxObserver observer)
{
    Observer() = std::move(observer);
}
