// GoogleTest with a QApplication: the tests drive the real window headless.
#include "CaptureLayer.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Past the exit-time destructors, which now and then crash in the sound stack.
    CaptureLayer_ExitProcess(RUN_ALL_TESTS());
}
