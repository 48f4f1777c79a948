// Marlo, the control panel: records a spoken word, has the engine recognise
// it and drives the robot's parallel port.
#include "panel/Form1.h"
#include "desktop-common/ProcessExit.h"
#include "platform/gui/DesktopProgram.h"

#include <QApplication>

using namespace panel;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    SetUpDesktopProgram(QStringLiteral("Marlo"), QStringLiteral("marlo"));
    Form1 form;
    form.Form_Load();
    if (form.HasEnded())
        desktop::ExitSkippingTeardown(0);
    form.show();
    desktop::ExitSkippingTeardown(QApplication::exec());
}
