/*
 * Asks a yes/no question through one process-wide responder if it is set, otherwise through a
 * modal message box with French buttons.
 */
#include "training-assistant/Question.h"

#include <QMessageBox>
#include <QPushButton>

namespace training_assistant {

namespace {

QuestionResponder& Responder()
{
    static QuestionResponder responder;
    return responder;
}

} // namespace

bool AskYesNo(QWidget* parent, const QString& text, const QString& title)
{
    if (Responder())
        return Responder()(text, title);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Enter therefore answers no, and closing the box with Escape also returns false.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
    return box.exec() == QMessageBox::Yes;
}

void SetQuestionResponder(QuestionResponder responder)
{
    Responder() = std::move(responder);
}

} // namespace training_assistant
