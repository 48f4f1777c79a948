// The desktop harnesses drive the real windows on Qt's offscreen platform.
#pragma once

#include "platform/gui/CommonDialog.h"
#include "platform/gui/MessageBox.h"

#include <QApplication>

#include <cstdlib>
#include <optional>
#include <string>

namespace fuzz {

inline QApplication& OffscreenApplication()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

// The application for a viewer's window, its message boxes answered at once.
inline void OffscreenViewer()
{
    OffscreenApplication();
    SetMessageBoxObserver([](const QString&, const QString&, MessageIcon) {});
}

// A window of the harness, made and shown once for the whole run.
template <typename Window> Window& ShownWindow()
{
    static Window* window = [] {
        auto* made = new Window;
        made->show();
        return made;
    }();
    return *window;
}

// The file dialog answers `path` from now on, as a user choosing it would.
inline void DialogAnswers(const std::string& path)
{
    CommonDialog::SetTestResponder(
        [path](const CommonDialog&, bool) -> std::optional<QString> { return QString::fromStdString(path); });
}

} // namespace fuzz
