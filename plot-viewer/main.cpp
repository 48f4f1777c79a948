// Nolvo: the signal plot viewer. An optional argument names a point file to
// open at start-up.
#include "plot-viewer/Form1.h"
#include "platform/gui/DesktopProgram.h"

#include <QApplication>
#include <QTimer>

using namespace plot_viewer;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpDesktopProgram(QStringLiteral("Nolvo"), QStringLiteral("nolvo"));
    Form1 form;
    form.show();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) // opened once the window shows, as a user's Ouvrir would
        QTimer::singleShot(0, &form, [&form, file = arguments.at(1)] { form.OpenFile(file); });
    return app.exec();
}
