// Entraineur, the training assistant: the user records their own reference
// words, the engine makes their feature files, and the panel is configured to
// recognise them. An optional argument names the vocabulary folder.
#include "training-assistant/Form1.h"
#include "desktop-common/ProcessExit.h"
#include "platform/gui/DesktopProgram.h"

#include <QApplication>
#include <QLineEdit>

using namespace training_assistant;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    SetUpDesktopProgram(QStringLiteral("Entraineur"), QStringLiteral("entraineur"));
    Form1 form;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        form.TextFolder->setText(arguments.at(1));
    form.Form_Load();
    form.show();
    desktop::ExitSkippingTeardown(QApplication::exec());
}
