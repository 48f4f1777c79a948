/*
 * Checks when the callback given to OnValidate runs, relative to focus changes and button clicks.
 * ValidateWindow puts the focus in the watched box of an active window, and its callbacks append
 * their names to one list. A test then moves the focus by mouse, key or setFocus and compares the
 * order recorded.
 */
#include "platform/gui/Validate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ValidateWindow {
    QWidget window;
    // The three widgets are children of window, which deletes them.
    QLineEdit* box = new QLineEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Draw"), &window);
    std::vector<std::string> events;

    ValidateWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        layout->addWidget(button);
        OnValidate(box, [this] { events.push_back("validate"); });
        QObject::connect(button, &QPushButton::clicked, [this] { events.push_back("click"); });
        window.show();
        window.activateWindow();
        // Qt reports a focus widget only in an active window, so the activation has to come before
        // setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QApplication::processEvents();
        // Drops whatever the set-up itself recorded, so each test starts from an empty list.
        events.clear();
    }
};

TEST(Validate, RunsBeforeTheClickOfTheButtonThatTakesTheFocus)
{
    ValidateWindow w;
    ASSERT_EQ(QApplication::focusWidget(), w.box);
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(w.events, (std::vector<std::string> {"validate", "click"}));
    QTest::mouseClick(w.button, Qt::LeftButton); // the focus was not in the box
    EXPECT_EQ(w.events, (std::vector<std::string> {"validate", "click", "click"}));
}

TEST(Validate, RunsEveryTimeTheFocusLeavesTheBox)
{
    ValidateWindow w;
    QTest::keyClick(w.box, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.other);
    w.box->setFocus();
    // Counts as the second departure: the box got the focus back just above.
    w.other->setFocus();
    EXPECT_EQ(w.events, (std::vector<std::string> {"validate", "validate"}));
}

TEST(Validate, FocusGoingToAnotherWindowIsNotValidated)
{
    ValidateWindow w;
    QWidget elsewhere;
    QLineEdit* foreign = new QLineEdit(&elsewhere);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    foreign->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(w.events.empty());
}

} // namespace
