// GoogleTest with a QApplication: the tests drive the real window headless.
#include "CaptureLayer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engines the tests start share these streams: a pause of theirs
    // must never wait for a key.
    if (!std::freopen("/dev/null", "r", stdin))
        return 1;
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CaptureLayer_ExitProcess(RUN_ALL_TESTS());
}
