// Zeppa: shows a spectrum file as a spectrogram.
#include "Form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Form1 form;
    form.show();
    return application.exec();
}
