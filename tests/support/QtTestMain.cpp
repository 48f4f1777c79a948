// GoogleTest inside a Qt application, for tests that drive real windows or
// the capture device: headless (offscreen) unless a platform is named, and
// standard input at its end, so that a program a test starts never waits for
// a key. Test programs that record or play sound end past the exit-time
// destructors, as the programs themselves do.
#include "desktop-common/ProcessExit.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!std::freopen("/dev/null", "r", stdin))
        return 1;
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
#ifdef QT_TEST_MAIN_SKIPS_TEARDOWN
    desktop::ExitSkippingTeardown(status);
#else
    return status;
#endif
}
