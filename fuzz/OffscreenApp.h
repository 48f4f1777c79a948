// The desktop harnesses drive the real windows on Qt's offscreen platform.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace fuzz {

inline QApplication& OffscreenApplication() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

}  // namespace fuzz
