/*
 * Checks the message box, file dialog, twip and font helpers of the GUI layer. Message boxes and
 * some file dialogs are answered by hooks installed for one test, which are process-wide and so
 * are cleared before the locals they capture go away. The other file dialog tests open a real Qt
 * dialog: a timer is armed first, and its callback inspects and closes the dialog while the Show
 * call is still waiting. The last tests check geometry and fonts on widgets that are never shown,
 * so they need the application object but no event loop.
 */
#include "platform/gui/CommonDialog.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Twips.h"

#include <QFontInfo>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>
#include <vector>

namespace {

TEST(MessageBox, ObserverRecordsInsteadOfShowing)
{
    struct Shown {
        QString text, title;
        MessageIcon icon;
    };
    std::vector<Shown> shown;
    // The observer writes to the local vector by reference, so it has to be removed before this
    // test returns.
    SetMessageBoxObserver([&](const QString& text, const QString& title, MessageIcon icon) {
        shown.push_back({text, title, icon});
    });
    ShowMessageBox(nullptr, QStringLiteral("Liste de données vide"), QStringLiteral("Titre"), MessageIcon::Error);
    ShowMessageBox(nullptr, QStringLiteral("b"), QStringLiteral("c"), MessageIcon::Exclamation);
    SetMessageBoxObserver({});
    // A wrong count ends the test here, because the lines below index both entries.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Liste de données vide"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Titre"));
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(shown[1].icon, MessageIcon::Exclamation);
}

TEST(CommonDialog, FilterStringsBecomeNameFilters)
{
    struct Case {
        const char* filter;
        QStringList expected;
    };
    // A filter is a list of description|pattern pairs. A description that already holds its
    // pattern in brackets stays as it is; "(*.exe*)" is not "(*.exe)", so the pattern is added
    // there. Semicolons turn into the spaces Qt expects, and a description without a pattern
    // yields nothing.
    const Case cases[] = {
        {"Fichiers de points (*.pts)|*.pts|Tous les fichiers (*.*)|*.*",
         {"Fichiers de points (*.pts)", "Tous les fichiers (*.*)"}},
        {"Fichier executable (*.exe*)|*.exe", {"Fichier executable (*.exe*) (*.exe)"}},
        {"Images|*.bmp;*.jpg", {"Images (*.bmp *.jpg)"}},
        {"", {}},
        {"Sans motif", {}},
    };
    for (const Case& c : cases) {
        CommonDialog dialog;
        dialog.Filter = QString::fromUtf8(c.filter);
        EXPECT_EQ(dialog.NameFilters(), c.expected) << c.filter;
    }
}

TEST(CommonDialog, ResponderAnswersAndCancelKeepsTheFileName)
{
    CommonDialog dialog;
    dialog.Filter = QStringLiteral("WAV file (*.wav*)|*.wav");
    dialog.DialogTitle = QStringLiteral("Ouvrir");
    dialog.DefaultExt = QStringLiteral("1");
    std::vector<std::pair<QString, bool>> asked;
    std::optional<QString> answer = QStringLiteral("/tmp/a.wav");
    // answer is captured by reference, so assigning to it later changes the reply to the next
    // call; an empty optional stands for a cancel.
    CommonDialog::SetTestResponder([&](const CommonDialog& shown, bool save) {
        asked.emplace_back(shown.DialogTitle + QLatin1Char('|') + shown.FileName, save);
        return answer;
    });
    EXPECT_TRUE(dialog.ShowOpen(nullptr));
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.wav"));
    answer = std::nullopt;
    EXPECT_FALSE(dialog.ShowSave(nullptr));
    EXPECT_EQ(dialog.FileName, QStringLiteral("/tmp/a.wav")); // persists over a cancel
    CommonDialog::SetTestResponder({});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::make_pair(QStringLiteral("Ouvrir|"), false));
    EXPECT_EQ(asked[1], std::make_pair(QStringLiteral("Ouvrir|/tmp/a.wav"), true)); // the former choice is shown
}

// Drives the real dialog: `act` runs on it once it is shown.
void WhenDialogShows(std::function<void(QFileDialog*)> act)
{
    // The function reschedules itself, so it is kept on the heap to outlive this call. Arm it
    // before ShowOpen or ShowSave, which do not return until the dialog closes; for the same
    // reason act has to close the dialog.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        // The cast gives null while no modal file dialog is up, and the poll then tries again 10
        // ms later.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            act(dialog);
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

TEST(CommonDialog, RealDialogShowsTheSettingsAndReportsCancel)
{
    QTemporaryDir folder;
    CommonDialog dialog;
    dialog.Filter = QStringLiteral("Fichiers de points (*.pts)|*.pts|Tous les fichiers (*.*)|*.*");
    // Filters are counted from 1, so 2 selects "Tous les fichiers (*.*)".
    dialog.FilterIndex = 2;
    dialog.DialogTitle = QStringLiteral("Ouvrir un fichier de points");
    dialog.InitDir = folder.path();
    QStringList filters;
    QString title, selected, directory;
    bool opening = false;
    // The settings are copied out while the dialog is up and compared after ShowOpen has returned.
    WhenDialogShows([&](QFileDialog* shown) {
        filters = shown->nameFilters();
        title = shown->windowTitle();
        selected = shown->selectedNameFilter();
        directory = shown->directory().absolutePath();
        opening = shown->acceptMode() == QFileDialog::AcceptOpen;
        shown->reject();
    });
    EXPECT_FALSE(dialog.ShowOpen(nullptr));
    EXPECT_EQ(filters, dialog.NameFilters());
    EXPECT_EQ(title, dialog.DialogTitle);
    EXPECT_EQ(selected, QStringLiteral("Tous les fichiers (*.*)"));
    EXPECT_EQ(directory, QDir(folder.path()).absolutePath());
    EXPECT_TRUE(opening);
    EXPECT_TRUE(dialog.FileName.isEmpty());
}

TEST(CommonDialog, RealDialogAddsTheDefaultExtensionAndNeedNotFindTheFile)
{
    QTemporaryDir folder;
    CommonDialog dialog;
    dialog.Filter = QStringLiteral("Fichiers de points (*.pts)|*.pts");
    // The default extension is added as it stands, whatever the filter says: "signal" becomes
    // "signal.1", not "signal.pts".
    dialog.DefaultExt = QStringLiteral("1");
    dialog.InitDir = folder.path();
    WhenDialogShows([](QFileDialog* shown) {
        shown->selectFile(QStringLiteral("signal"));
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog*>(shown)->accept(); // as the Open button does
    });
    ASSERT_TRUE(dialog.ShowOpen(nullptr)); // a typed name that does not exist is taken
    EXPECT_EQ(dialog.FileName, QDir(folder.path()).absoluteFilePath(QStringLiteral("signal.1")));
    EXPECT_EQ(dialog.FilterIndex, 1);

    bool startsOnFormerChoice = false;
    WhenDialogShows([&](QFileDialog* shown) {
        startsOnFormerChoice = shown->directory().absolutePath() == QDir(folder.path()).absolutePath();
        shown->reject();
    });
    // The cancelled save returns false and leaves the name chosen by the earlier open in place.
    EXPECT_FALSE(dialog.ShowSave(nullptr));
    EXPECT_TRUE(startsOnFormerChoice);
    EXPECT_EQ(dialog.FileName, QDir(folder.path()).absoluteFilePath(QStringLiteral("signal.1")));
}

TEST(Twips, FifteenTwipsMakeAPixel)
{
    QWidget parent;
    QWidget child(&parent);
    // Each value is divided by 15: 120 gives 8, 1560 gives 104, 11175 gives 745 and 5775 gives
    // 385.
    PlaceTwips(&child, 120, 1560, 11175, 5775);
    EXPECT_EQ(child.geometry(), QRect(8, 104, 745, 385));
    // Fractions round to the nearest pixel: 7 / 15 = 0.47 gives 0 and 8 / 15 = 0.53 gives 1.
    EXPECT_EQ(TwipsToPixels(7), 0);
    EXPECT_EQ(TwipsToPixels(8), 1);
    EXPECT_EQ(TwipsToPixels(-30), -2);
}

TEST(Twips, TheDesignedFamiliesAreDrawnWithTheirNamedStandInsAndLabelsSizeToText)
{
    ASSERT_TRUE(MissingDesignFonts().isEmpty()) << MissingDesignFonts().join('\n').toStdString();
    const struct {
        const char* designed;
        const char* drawnWith;
    } cases[] = {
        {"MS Sans Serif", "Liberation Sans"}, {"Small Fonts", "Liberation Sans"}, {"Arial", "Liberation Sans"},
        {"arial", "Liberation Sans"},         {"Comic Sans MS", "Comic Neue"},
    };
    for (const auto& c : cases) {
        QFont font = DesignFont(QString::fromLatin1(c.designed), 12, true);
        // QFontInfo reports the family actually used for drawing, whereas QFont::family() would
        // only repeat the request.
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.drawnWith)) << c.designed;
        EXPECT_TRUE(font.bold());
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 12);
    }
    // Liberation Sans keeps Arial's advance widths: "Spectrogramme" in Arial Bold at 11 px
    // (8.25 pt) is 7+7+6+6+4+4+7+7+4+6+10+10+6 = 84 pixels, each glyph's advance rounded.
    QFont arialBold = DesignFont(QStringLiteral("Arial"), 8.25, true);
    EXPECT_EQ(QFontMetrics(arialBold).horizontalAdvance(QStringLiteral("Spectrogramme")), 84);
    // Any other name goes to Qt's own matching, which always answers with some family.
    EXPECT_FALSE(QFontInfo(DesignFont(QStringLiteral("No Such Family"), 10)).family().isEmpty());

    QWidget parent;
    QLabel label(QStringLiteral("Zoom step X"), &parent);
    // The font is set before the label is sized, because the text's width depends on it.
    label.setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, true));
    // 10 twips round to a single pixel, far too narrow for the text, so the width check below
    // passes only if SizeLabelToText widens the label. The position, 2400 / 15 = 160 and 360 / 15
    // = 24, has to survive that.
    PlaceTwips(&label, 2400, 360, 10, 10);
    SizeLabelToText(&label);
    EXPECT_EQ(label.pos(), QPoint(160, 24));
    EXPECT_GE(label.width(), QFontMetrics(label.font()).horizontalAdvance(label.text()));
}

} // namespace
