// Every caption of the panel fits its control and its frame with the fonts
// the GUI layer names (a missing font is reported by name, not as pixels).
#include "tests/panel/PanelFixture.h"

#include "platform/gui/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using namespace panel;

namespace {

TEST_F(PanelTest, EveryCaptionFitsItsControlAndItsFrame)
{
    ASSERT_TRUE(MissingDesignFonts().isEmpty()) << MissingDesignFonts().join('\n').toStdString();
    auto form = LoadedForm();
    int checked = 0;
    for (const QLabel* label : form->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const int width = QFontMetrics(label->font()).horizontalAdvance(label->text());
        EXPECT_LE(width, label->width()) << label->text().toStdString();
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << label->text().toStdString();
        ++checked;
    }
    for (const QPushButton* button : form->findChildren<QPushButton*>()) {
        if (button->text().isEmpty())
            continue;
        // The ink, with a pixel of the button's frame kept free on each side.
        const QRect ink = QFontMetrics(button->font()).tightBoundingRect(button->text());
        EXPECT_LE(ink.width(), button->width() - 2) << button->text().toStdString();
        ++checked;
    }
    for (const QGroupBox* frame : form->findChildren<QGroupBox*>())
        EXPECT_TRUE(frame->parentWidget()->rect().contains(frame->geometry())) << frame->title().toStdString();
    EXPECT_GE(checked, 12); // the window's labels and buttons were all there to look at
}

} // namespace
