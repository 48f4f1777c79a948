// Zeppa's spectrum reader against the file's rules (count, values, frame
// count, column width, tail, the state each failure leaves), then the same
// file opened and drawn through the real window offscreen.
#include "fuzz/FuzzSupport.h"
#include "fuzz/OffscreenApp.h"
#include "fuzz/ReferenceText.h"

#include "spectrogram-viewer/Form1.h"
#include "spectrogram-viewer/SpectrumFile.h"
#include "desktop-common/TextConventions.h"

#include <cfloat>
#include <functional>
#include <sstream>

using namespace spectrogram_viewer;

namespace {

void CheckReader(std::string_view bytes, const SpectrumState& state, SpectrumOpenOutcome outcome)
{
    const auto lines = reference::Lines(bytes, kMaxTextLineLength);
    if (!lines) {
        FUZZ_CHECK(outcome == SpectrumOpenOutcome::LineTooLong && state.NB_PTS == 0);
        return;
    }
    const int32_t count = static_cast<int32_t>(lines->size());
    FUZZ_CHECK(state.NB_PTS == count, "NB_PTS %d, %d lines", state.NB_PTS, count);
    FUZZ_CHECK(state.SpcData.size() == static_cast<size_t>(count) + 256);
    for (int32_t k = 0; k < count; ++k) {
        const std::optional<double> value = reference::LeadingNumber((*lines)[static_cast<size_t>(k)]);
        if (!value || std::fabs(*value) > FLT_MAX) {
            FUZZ_CHECK(outcome == SpectrumOpenOutcome::NumberTooLarge, "line %d", k);
            return;
        }
        FUZZ_CHECK(state.SpcData[static_cast<size_t>(k)] == static_cast<float>(*value), "line %d", k);
    }
    const float timeMax = static_cast<float>(count / 256.0);
    FUZZ_CHECK(state.TimeMax == timeMax && state.FreqMax == 255.0f);
    std::optional<int32_t> width;
    if (count > 0)
        width = reference::HalfEven(static_cast<float>(512.0 / (2.0 * timeMax)), 32);
    if (!width || *width > 255) {
        FUZZ_CHECK(outcome == (count == 0 ? SpectrumOpenOutcome::EmptyFile : SpectrumOpenOutcome::TooFewLines));
        return;
    }
    FUZZ_CHECK(outcome == SpectrumOpenOutcome::Loaded && state.Complete && state.PtsSize == *width);
    for (size_t i = static_cast<size_t>(count); i < state.SpcData.size(); ++i)
        FUZZ_CHECK(state.SpcData[i] == state.SpcData[static_cast<size_t>(count) - 1], "tail %zu", i);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::OffscreenViewer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzz::AsText(data, size);
    std::istringstream in(std::string(bytes), std::ios::binary);
    SpectrumState state;
    state.WindowSize = kSpectrumWindowSize;
    const SpectrumOpenOutcome outcome = ReadSpectrum(in, state, 512.0);
    CheckReader(bytes, state, outcome);

    // The window: the open command reads the same values and draws them.
    // A drawing fills the whole picture, a few tenths of a second under the
    // sanitizers: one loaded input in sixteen is drawn, so that the reader
    // keeps its pace.
    if (state.Complete && (std::hash<std::string_view> {}(bytes)&15) != 0)
        return 0;
    Form1& form = fuzz::ShownWindow<Form1>();
    const std::string path = fuzz::ScratchPath("spectrum.spc");
    fuzz::WriteFile(path, bytes);
    fuzz::DialogAnswers(path);
    form.MnuFile_Open_Click();
    const SpectrumState& shown = form.Spectrum();
    FUZZ_CHECK(shown.NB_PTS == state.NB_PTS && shown.Complete == state.Complete);
    if (state.Complete)
        FUZZ_CHECK(shown.SpcData == state.SpcData && shown.PtsSize == state.PtsSize);
    return 0;
}
