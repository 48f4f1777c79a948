// Zeppa: shows a spectrum file as a spectrogram. An optional argument names
// a spectrum file to open at start-up.
#include "spectrogram-viewer/Form1.h"
#include "platform/gui/DesktopProgram.h"

#include <QApplication>
#include <QTimer>

using namespace spectrogram_viewer;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    SetUpDesktopProgram(QStringLiteral("Zeppa"), QStringLiteral("zeppa"));
    Form1 form;
    form.show();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) // opened once the window shows, as a user's Ouvrir would
        QTimer::singleShot(0, &form, [&form, file = arguments.at(1)] { form.OpenFile(file); });
    return application.exec();
}
