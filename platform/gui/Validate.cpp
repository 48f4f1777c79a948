#include "platform/gui/Validate.h"

#include <QApplication>

void OnValidate(QWidget* box, std::function<void()> handler)
{
    // Focus moves on mouse press (and on Tab), a button's Click comes on
    // release, so the handler runs first. Focus going to another window (a
    // menu popup, a dialog) or nowhere is not leaving for a control.
    QObject::connect(qApp, &QApplication::focusChanged, box,
                     [box, handler = std::move(handler)](QWidget* old, QWidget* now) {
                         if (old != box || now == nullptr || now == box)
                             return;
                         if (now->window() != box->window())
                             return;
                         handler();
                     });
}
