/*
 * Decodes a recording, passes its samples through the endpointer and turns each utterance's end
 * from a sample position into ms.
 */
#include "tests/support/WordEnds.h"

#include "contracts/WavFormat.h"
#include "endpointer/Endpointer.h"
#include "platform/sound/SoundFile.h"

namespace test_support {

std::vector<double> WordEndsMs(const std::string& wav)
{
    DecodedSound sound;
    std::vector<double> ends;
    if (!SoundFile_Decode(wav.c_str(), sound))
        return ends;
    endpointer::Endpointer finder;
    const endpointer::UtteranceHandler keep = [&](const endpointer::Utterance& u) {
        ends.push_back(1000.0 * static_cast<double>(u.speech.end) / contracts::kWavSampleRate);
    };
    finder.Feed(sound.samples, keep);
    // Finish gets the same handler, so an utterance it reports is kept too.
    finder.Finish(keep);
    return ends;
}

} // namespace test_support
