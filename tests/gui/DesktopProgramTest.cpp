#include "platform/gui/DesktopProgram.h"

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// What each program sets at its start, put back afterwards for the other tests.
class DesktopProgram : public ::testing::Test {
protected:
    void TearDown() override
    {
        QApplication::setApplicationName(name_);
        QGuiApplication::setDesktopFileName(desktopFile_);
        QApplication::setWindowIcon(icon_);
        QApplication::setFont(font_);
    }

private:
    QString name_ = QApplication::applicationName();
    QString desktopFile_ = QGuiApplication::desktopFileName();
    QIcon icon_ = QApplication::windowIcon();
    QFont font_ = QApplication::font();
};

TEST_F(DesktopProgram, EachProgramIsKnownByItsMenuEntryAndShowsItsIcon)
{
    const struct {
        const char* name;
        const char* entry;
    } programs[] = {{"Marlo", "marlo"},
                    {"Entraineur", "entraineur"},
                    {"Zeppa", "zeppa"},
                    {"Nolvo", "nolvo"},
                    {"RobotSimulator", "robot-simulator"}};
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        SetUpDesktopProgram(program.name, program.entry);
        EXPECT_EQ(QApplication::applicationName(), program.name); // the X11 window class
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("voicerobot-%1").arg(program.entry));
        const QWidget window;
        EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(48, 48)));
    }
}

// Whatever "sans-serif" matches on the machine (Liberation Mono on a fresh
// one), windows and message boxes without a font of their own are drawn
// with the stand-in sans family, at the size they had.
TEST_F(DesktopProgram, WindowsAndMessageBoxesTakeTheStandInSansFamily)
{
    const qreal points = QApplication::font().pointSizeF();
    SetUpDesktopProgram("Entraineur", "entraineur");
    EXPECT_EQ(QApplication::font().family(), "Liberation Sans");
    EXPECT_EQ(QApplication::font().pointSizeF(), points);
    const QMessageBox box(QMessageBox::Information, "Titre", "Texte");
    EXPECT_EQ(QFontInfo(box.font()).family(), "Liberation Sans");
}

} // namespace
