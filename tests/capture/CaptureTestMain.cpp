// The capture layer works inside a Qt application's event loop, as in the panel.
#include "CaptureLayer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  CaptureLayer_ExitProcess(RUN_ALL_TESTS());
}
