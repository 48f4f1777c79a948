// A modal yes/no question, asked before the assistant replaces or removes a
// file it did not write, or removes a word.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace training_assistant {

// True when the user answers yes. The default answer is no.
bool AskYesNo(QWidget* parent, const QString& text, const QString& title);

// Test hook: while a responder is set, it answers instead of the user. An
// empty function asks the user again.
using QuestionResponder = std::function<bool(const QString& text, const QString& title)>;
void SetQuestionResponder(QuestionResponder responder);

} // namespace training_assistant
