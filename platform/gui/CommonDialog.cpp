/*
 * Runs a modal Qt file dialog from the object's public fields and writes the user's choice back
 * into them. ShowOpen and ShowSave both go through Show, which first offers the request to a
 * process-wide responder and builds a dialog only when none is set. On cancel the fields stay as
 * they were, so the next use starts from the same state.
 */
#include "platform/gui/CommonDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

CommonDialog::Responder& TestResponder()
{
    static CommonDialog::Responder responder;
    return responder;
}

} // namespace

void CommonDialog::SetTestResponder(Responder responder)
{
    TestResponder() = std::move(responder);
}

// Qt reads the globs from the last parentheses of a name filter, so the
// pattern half always goes there, even when the description already shows one.
QStringList CommonDialog::NameFilters() const
{
    QStringList filters;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // Takes the parts in pairs, so a trailing description without a pattern is dropped and an
    // empty Filter gives no filters. "Text|*.txt;*.md" becomes "Text (*.txt *.md)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString globs = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')).trimmed();
        const QString tail = QStringLiteral("(%1)").arg(globs);
        filters << (description.endsWith(tail) ? description : description + QLatin1Char(' ') + tail);
    }
    return filters;
}

bool CommonDialog::ShowOpen(QWidget* parent)
{
    return Show(parent, false);
}
bool CommonDialog::ShowSave(QWidget* parent)
{
    return Show(parent, true);
}

bool CommonDialog::Show(QWidget* parent, bool save)
{
    if (TestResponder()) {
        std::optional<QString> answer = TestResponder()(*this, save);
        if (!answer)
            return false;
        FileName = *answer;
        return true;
    }
    QFileDialog dialog(parent, DialogTitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(!save && FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (save && !OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters();
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1: with three filters, 0 selects the first and 9 the third. The
        // clamp needs a non-empty list, or its upper bound would fall below 1.
        dialog.selectNameFilter(filters.value(std::clamp(FilterIndex, 1, static_cast<int>(filters.size())) - 1));
    }
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt);
    if (!FileName.isEmpty()) {
        const QFileInfo previous(FileName);
        dialog.setDirectory(previous.absolutePath());
        dialog.selectFile(previous.fileName());
    } else if (!InitDir.isEmpty()) {
        dialog.setDirectory(InitDir);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().first();
    // An unmatched filter gives -1 and leaves FilterIndex alone; position 0 is stored as 1.
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        FilterIndex = static_cast<int>(chosen) + 1;
    return true;
}
