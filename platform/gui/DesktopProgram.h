// What every desktop program sets before its first window, so that a desktop
// knows it as its menu entry and every window and message box is drawn alike.
#pragma once

#include <QString>

// Sets, for the whole program:
//  - the application name (`name`, also the X11 window class, which the menu
//    entry names in StartupWMClass) and the desktop file name
//    "voicerobot-<entry>" (Wayland's application id);
//  - the window icon: the menu entry's own icon, built into the program;
//  - the application font: the stand-in family of the designed UI font
//    (Liberation Sans) at the default size, so that boxes and windows with no
//    font of their own do not fall to whatever "sans-serif" matches.
// Call it right after making the QApplication.
void SetUpDesktopProgram(const QString& name, const QString& entry);
