// GoogleTest inside a Qt Core application (the library needs no other), with
// standard input at its end, as the engine's pause expects.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!std::freopen("/dev/null", "r", stdin))
        return 1;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
