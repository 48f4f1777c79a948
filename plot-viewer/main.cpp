// Nolvo: the signal plot viewer.
#include "plot-viewer/Form1.h"

#include <QApplication>

using namespace plot_viewer;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Form1 form;
    form.show();
    return app.exec();
}
