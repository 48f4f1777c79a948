// Zeppa: shows a spectrum file as a spectrogram.
#include "spectrogram-viewer/Form1.h"

#include <QApplication>

using namespace spectrogram_viewer;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    Form1 form;
    form.show();
    return application.exec();
}
