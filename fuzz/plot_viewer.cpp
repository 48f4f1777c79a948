// Nolvo's point reader through the real window offscreen: the samples and
// the boxes against the file's rules; then draw, the zoom commands and the
// Xmin rule with box texts from the input, every number written back into a
// box readable again.
#include "fuzz/FuzzSupport.h"
#include "fuzz/OffscreenApp.h"
#include "fuzz/ReferenceText.h"

#include "plot-viewer/Form1.h"
#include "desktop-common/TextConventions.h"

#include <QLineEdit>
#include <QListWidget>

#include <cfloat>

using namespace plot_viewer;

namespace {

// A sample as stored: nullopt beyond the 32-bit range (rounded to nearest).
std::optional<float> Sample(const std::string& line)
{
    const std::optional<double> value = reference::LeadingNumber(line);
    // The limit is the midpoint between FLT_MAX and 2^128. From there on, rounding to nearest
    // leaves the float range, because the tie goes to the even neighbour, 2^128. So 3.4028235e38
    // still counts as a sample while 3.4028236e38 gives nullopt. The negated comparison also turns
    // a NaN away.
    if (!value || !(std::fabs(*value) < 0x1.ffffffp127))
        return std::nullopt;
    // Between FLT_MAX and the midpoint the nearest float is FLT_MAX itself. It is returned by
    // hand, since the cast below would start from a value outside the finite float range.
    if (std::fabs(*value) > FLT_MAX)
        return *value < 0 ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(*value);
}

// Two overloads keep the argument's own type down to PlainNumberText, which writes a float to
// seven digits and a double to more. Widening a float first could change the expected text.
QString Text(double value)
{
    return QString::fromStdString(PlainNumberText(value));
}
QString Text(float value)
{
    return QString::fromStdString(PlainNumberText(value));
}

void CheckOpen(Form1& form, std::string_view bytes, const QStringList& boxesBefore)
{
    FUZZ_CHECK(form.PtsLst->count() == 0);
    const QStringList boxes = {form.Txt_Xmin->text(), form.Txt_Xmax->text(), form.Txt_ZoomStepX->text(),
                               form.Txt_Ymax->text(), form.Txt_ZoomStepY->text()};
    const auto lines = reference::Lines(bytes, kMaxTextLineLength);
    if (!lines) {
        FUZZ_CHECK(form.NB_PTS == 0 && boxes == boxesBefore);
        return;
    }
    // Checked before any sample is parsed: the count must cover all lines even when a later number
    // makes the open fail.
    FUZZ_CHECK(form.NB_PTS == static_cast<int32_t>(lines->size()), "NB_PTS %d, %zu lines", form.NB_PTS, lines->size());
    float largest = 0.0f;
    for (size_t k = 0; k < lines->size(); ++k) {
        const std::optional<float> sample = Sample((*lines)[k]);
        if (!sample) {
            FUZZ_CHECK(boxes == boxesBefore, "a failed open changed the boxes");
            return;
        }
        FUZZ_CHECK(form.PtsData[k] == *sample, "sample %zu", k);
        largest = std::max(largest, std::fabs(*sample));
    }
    if (lines->empty()) {
        FUZZ_CHECK(boxes == boxesBefore);
        return;
    }
    FUZZ_CHECK(form.PtsData.back() == form.PtsData[lines->size() - 1]);
    // Same order as boxes above. With 120 lines and a largest magnitude of 10 the values are 0,
    // 120, floor(2.4) = 2, 10 and 0.2. Only the X step is floored, so fewer than 50 lines give 0.
    const QStringList expected = {QStringLiteral("0"), QString::number(lines->size()),
                                  Text(std::floor(static_cast<double>(lines->size()) / 50.0)), Text(largest),
                                  Text(static_cast<float>(static_cast<double>(largest) / 50.0))};
    FUZZ_CHECK(boxes == expected, "boxes %s", boxes.join(u' ').toUtf8().constData());
}

// A box a command wrote must read back as a number.
void CheckReadable(const QLineEdit* box, const QString& before)
{
    // An unchanged text is exempt, because the boxes may hold raw input lines that are no number
    // at all.
    if (box->text() != before)
        FUZZ_CHECK(BoxValue(box).has_value(), "'%s'", box->text().toUtf8().constData());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::OffscreenViewer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Form1* const form = &fuzz::ShownWindow<Form1>();
    const std::string_view bytes = fuzz::AsText(data, size);
    const std::string path = fuzz::ScratchPath("points.pts");
    fuzz::WriteFile(path, bytes);
    fuzz::DialogAnswers(path);
    const QStringList boxesBefore = {form->Txt_Xmin->text(), form->Txt_Xmax->text(), form->Txt_ZoomStepX->text(),
                                     form->Txt_Ymax->text(), form->Txt_ZoomStepY->text()};
    // A marker entry, so that the empty list CheckOpen asks for shows that the open command
    // cleared it.
    form->PtsLst->addItem(QStringLiteral("x"));
    form->MnuFileOpen_Click();
    CheckOpen(*form, bytes, boxesBefore);

    // The input's first lines as typed box texts, then every command.
    const auto lines = reference::Lines(bytes, kMaxTextLineLength);
    QLineEdit* const boxes[] = {form->Txt_Xmin, form->Txt_Xmax, form->Txt_ZoomStepX, form->Txt_Ymax,
                                form->Txt_ZoomStepY};
    // An empty line leaves its box as the open command left it. Latin-1 maps each byte to one
    // character, so no byte sequence is lost in decoding.
    for (size_t i = 0; lines && i < lines->size() && i < 5; ++i)
        if (!(*lines)[i].empty())
            boxes[i]->setText(QString::fromLatin1((*lines)[i].data(), static_cast<qsizetype>((*lines)[i].size())));
    const std::function<void()> commands[] = {
        [] { form->cmdDraw_Click(); },         [] { form->cmd_ZoomX_Plus_Click(); },
        [] { form->cmd_ZoomX_Minus_Click(); }, [] { form->cmd_ZoomY_Plus_Click(); },
        [] { form->cmd_ZoomY_Minus_Click(); }, [] { form->Txt_Xmin_Validate(); },
        [] { form->cmdClear_Click(); },
    };
    for (const auto& command : commands) {
        // Taken anew for each command, since each one starts from the boxes the previous one left.
        const QString xmax = form->Txt_Xmax->text(), ymax = form->Txt_Ymax->text();
        command();
        CheckReadable(form->Txt_Xmax, xmax);
        CheckReadable(form->Txt_Ymax, ymax);
    }
    return 0;
}
