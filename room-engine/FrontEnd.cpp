#include "room-engine/FrontEnd.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "transform/FFT.h"
#include "endpointer/SpeechFrames.h"
#include "room-engine/SpeechSpan.h"

namespace oreille {

namespace {

constexpr double kPi = 3.141592653589793;
// Below any real recording's band energy (a one-bit dither is far above):
// keeps the logarithm finite when a band is empty.
constexpr double kAbsoluteFloor = 1e-12;

double HzToMel(double hz)
{
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}

double MelToHz(double mel)
{
    return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
}

// Triangular Mel bands over FFT bins 0..n/2: bandCount rows of n/2+1 weights.
std::vector<std::vector<double>> MelBands(const FrontEndSettings& s)
{
    const std::size_t bins = s.frameLength / 2 + 1;
    const double lowMel = HzToMel(s.lowHz);
    const double highMel = HzToMel(s.highHz);
    std::vector<double> edgesHz(s.bandCount + 2);
    for (std::size_t i = 0; i < edgesHz.size(); ++i)
        edgesHz[i] = MelToHz(lowMel + (highMel - lowMel) * static_cast<double>(i) / (s.bandCount + 1));
    std::vector<std::vector<double>> bands(s.bandCount, std::vector<double>(bins, 0.0));
    const double binHz = static_cast<double>(s.sampleRate) / s.frameLength;
    for (std::size_t b = 0; b < s.bandCount; ++b) {
        const double left = edgesHz[b], centre = edgesHz[b + 1], right = edgesHz[b + 2];
        for (std::size_t k = 0; k < bins; ++k) {
            const double hz = static_cast<double>(k) * binHz;
            if (hz > left && hz < right)
                bands[b][k] = hz <= centre ? (hz - left) / (centre - left) : (right - hz) / (right - centre);
        }
    }
    return bands;
}

std::vector<double> HammingWindow(std::size_t n)
{
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = 0.54 - 0.46 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1));
    return w;
}

// The cosines of the cepstra (DCT-II): cosines[i * bandCount + b].
std::vector<double> CepstrumCosines(std::size_t bandCount, std::size_t count)
{
    std::vector<double> cosines(count * bandCount);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t b = 0; b < bandCount; ++b)
            cosines[i * bandCount + b] = std::cos(kPi * static_cast<double>(i) * (static_cast<double>(b) + 0.5)
                                                  / static_cast<double>(bandCount));
    return cosines;
}

// One band's weights from its first non-zero bin to its last. The bins
// outside add 0 x power (+0, the powers being finite) to a sum that starts
// at +0: leaving them out changes no bit of the band's energy.
struct BandWeights {
    std::size_t firstBin = 0;
    std::vector<double> weights;
};

// The window and the bands of one set of settings, made once.
struct AnalysisTables {
    FrontEndSettings settings;
    std::vector<double> window;
    std::vector<BandWeights> bands;
};

AnalysisTables MakeTables(const FrontEndSettings& s)
{
    AnalysisTables tables {s, HammingWindow(s.frameLength), {}};
    for (const std::vector<double>& dense : MelBands(s)) {
        BandWeights band;
        std::size_t first = 0, end = dense.size();
        while (first < end && dense[first] == 0.0)
            ++first;
        while (end > first && dense[end - 1] == 0.0)
            --end;
        band.firstBin = first;
        band.weights.assign(dense.begin() + static_cast<long>(first), dense.begin() + static_cast<long>(end));
        tables.bands.push_back(std::move(band));
    }
    return tables;
}

// This thread's tables for the settings (made again only when they change).
const AnalysisTables& TablesFor(const FrontEndSettings& s)
{
    static thread_local std::optional<AnalysisTables> tables;
    if (!tables || !(tables->settings == s))
        tables = MakeTables(s);
    return *tables;
}

// This thread's cosines of the cepstra for a band count and a cepstrum count.
const std::vector<double>& CosinesFor(std::size_t bandCount, std::size_t count)
{
    static thread_local std::size_t madeFor[2] = {0, 0};
    static thread_local std::vector<double> cosines;
    if (madeFor[0] != bandCount || madeFor[1] != count || cosines.empty()) {
        cosines = CepstrumCosines(bandCount, count);
        madeFor[0] = bandCount;
        madeFor[1] = count;
    }
    return cosines;
}

// Band energies of every frame (row-major, frames x bands).
std::vector<double> BandEnergies(const std::vector<int16_t>& samples, std::size_t frameCount, const FrontEndSettings& s)
{
    const std::size_t n = s.frameLength;
    const AnalysisTables& tables = TablesFor(s);
    const std::vector<double>& window = tables.window;
    std::vector<float> frame(n), real(n), imag(n);
    std::vector<double> power(n / 2 + 1);
    std::vector<double> energies(frameCount * s.bandCount);
    for (std::size_t f = 0; f < frameCount; ++f) {
        const std::size_t start = f * s.hop;
        for (std::size_t i = 0; i < n; ++i) {
            const double current = samples[start + i] / 32768.0;
            const double previous = start + i > 0 ? samples[start + i - 1] / 32768.0 : 0.0;
            frame[i] = static_cast<float>((current - s.preEmphasis * previous) * window[i]);
        }
        FFTAudio(static_cast<long>(n), frame.data(), real.data(), imag.data());
        for (std::size_t k = 0; k <= n / 2; ++k)
            power[k] = static_cast<double>(real[k]) * real[k] + static_cast<double>(imag[k]) * imag[k];
        for (std::size_t b = 0; b < s.bandCount; ++b) {
            const BandWeights& band = tables.bands[b];
            const double* bandPower = power.data() + band.firstBin;
            double sum = 0.0;
            for (std::size_t k = 0; k < band.weights.size(); ++k)
                sum += band.weights[k] * bandPower[k];
            energies[f * s.bandCount + b] = sum;
        }
    }
    return energies;
}

// Per-band noise: the mean over the frames that are not speech, or over the
// quietest tenth of the frames when the recording has too little silence.
// A gated recording (digital silence, hardly any sounding pause) has no
// noise to take off.
std::vector<double> EstimateNoise(const std::vector<double>& energies, const std::vector<double>& frameDb,
                                  const std::vector<bool>& speech, std::size_t bandCount)
{
    constexpr std::size_t kEnoughFrames = 5;
    std::vector<std::size_t> quiet;
    for (std::size_t f = 0; f < frameDb.size(); ++f)
        if (!speech[f] && !endpointer::IsDigitalSilence(frameDb[f]))
            quiet.push_back(f);
    const bool gated = std::any_of(frameDb.begin(), frameDb.end(), endpointer::IsDigitalSilence);
    if (quiet.size() < kEnoughFrames && gated)
        return std::vector<double>(bandCount, 0.0);
    if (quiet.size() < kEnoughFrames) {
        std::vector<std::size_t> sounding;
        for (std::size_t f = 0; f < frameDb.size(); ++f)
            if (!endpointer::IsDigitalSilence(frameDb[f]))
                sounding.push_back(f);
        std::sort(sounding.begin(), sounding.end(),
                  [&](std::size_t a, std::size_t b) { return frameDb[a] < frameDb[b]; });
        sounding.resize(std::max<std::size_t>(1, std::min(sounding.size(), sounding.size() / 10)));
        quiet = sounding;
    }
    std::vector<double> noise(bandCount, 0.0);
    for (std::size_t f : quiet)
        for (std::size_t b = 0; b < bandCount; ++b)
            noise[b] += energies[f * bandCount + b];
    for (double& v : noise)
        v /= static_cast<double>(quiet.size());
    return noise;
}

// The frames the word's rows come from: its span, without digital silence.
// A recording where no frame stands out from the rest keeps every sounding
// frame (a steady tone is still a sound to compare).
std::vector<std::size_t> WordFrames(const std::vector<double>& frameDb, const SpeechSettings& speech)
{
    SpeechSpan span = FindSpeechSpan(frameDb, speech);
    if (span.empty())
        span = {0, frameDb.size()};
    std::vector<std::size_t> frames;
    for (std::size_t f = span.begin; f < span.end; ++f)
        if (!endpointer::IsDigitalSilence(frameDb[f]))
            frames.push_back(f);
    return frames;
}

// Cepstra c0..c(count-1) of every frame's log band energies (DCT-II,
// orthonormal); logBands band by band (logBands[b * frameCount + f]). Each
// frame's sum runs over the bands in order, as one frame at a time would;
// the frames side by side only let the loop be vectorised (same bits).
void Cepstra(const std::vector<double>& logBands, const std::vector<double>& cosines, std::size_t frameCount,
             std::size_t bandCount, std::size_t count, std::vector<float>& rows)
{
    const double scale = std::sqrt(2.0 / static_cast<double>(bandCount));
    std::vector<double> sums(frameCount);
    for (std::size_t i = 0; i < count; ++i) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (std::size_t b = 0; b < bandCount; ++b) {
            const double cosine = cosines[i * bandCount + b];
            const double* band = logBands.data() + b * frameCount;
            for (std::size_t f = 0; f < frameCount; ++f)
                sums[f] += band[f] * cosine;
        }
        for (std::size_t f = 0; f < frameCount; ++f)
            rows[f * count + i] = static_cast<float>(sums[f] * scale);
    }
}

// c0 relative to the word's loudest frame; c1.. less their mean over the
// word and, when asked, divided by their spread.
void NormaliseOverWord(std::vector<float>& rows, std::size_t frameCount, std::size_t count, const FrontEndSettings& s)
{
    float loudest = -1e30f;
    for (std::size_t f = 0; f < frameCount; ++f)
        loudest = std::max(loudest, rows[f * count]);
    for (std::size_t f = 0; f < frameCount; ++f)
        rows[f * count] = (rows[f * count] - loudest) * s.energyWeight;
    for (std::size_t i = 1; i < count; ++i) {
        double mean = 0.0;
        for (std::size_t f = 0; f < frameCount; ++f)
            mean += rows[f * count + i];
        mean /= static_cast<double>(frameCount);
        double spread = 0.0;
        for (std::size_t f = 0; f < frameCount; ++f)
            spread += (rows[f * count + i] - mean) * (rows[f * count + i] - mean);
        spread = std::sqrt(spread / static_cast<double>(frameCount));
        const double divisor = s.varianceNormalised != 0 && spread > 1e-6 ? spread : 1.0;
        for (std::size_t f = 0; f < frameCount; ++f)
            rows[f * count + i] = static_cast<float>((rows[f * count + i] - mean) / divisor);
    }
}

// Rows of cepstra followed by their slopes (regression over +-window frames).
std::vector<float> WithSlopes(const std::vector<float>& rows, std::size_t frameCount, std::size_t count,
                              std::size_t window)
{
    const std::size_t dimension = 2 * count;
    std::vector<float> out(frameCount * dimension);
    double norm = 0.0;
    for (std::size_t t = 1; t <= window; ++t)
        norm += 2.0 * static_cast<double>(t * t);
    for (std::size_t f = 0; f < frameCount; ++f) {
        for (std::size_t i = 0; i < count; ++i) {
            out[f * dimension + i] = rows[f * count + i];
            double slope = 0.0;
            for (std::size_t t = 1; t <= window; ++t) {
                const std::size_t later = std::min(f + t, frameCount - 1);
                const std::size_t earlier = f >= t ? f - t : 0;
                slope += static_cast<double>(t) * (rows[later * count + i] - rows[earlier * count + i]);
            }
            out[f * dimension + count + i] = norm > 0.0 ? static_cast<float>(slope / norm) : 0.0f;
        }
    }
    return out;
}

} // namespace

const FrontEndSettings& DefaultFrontEnd()
{
    static const FrontEndSettings settings;
    return settings;
}

bool SameBandAnalysis(const FrontEndSettings& a, const FrontEndSettings& b)
{
    return a.sampleRate == b.sampleRate && a.frameLength == b.frameLength && a.hop == b.hop
        && a.bandCount == b.bandCount && a.lowHz == b.lowHz && a.highHz == b.highHz && a.preEmphasis == b.preEmphasis;
}

uint32_t FeatureDimension(const FrontEndSettings& settings)
{
    return 2u * settings.cepstrumCount;
}

WordBands AnalyseBands(const std::vector<int16_t>& recording, const FrontEndSettings& s, uint32_t marginFrames)
{
    WordBands bands;
    bands.bandCount = s.bandCount;
    std::vector<int16_t> samples = recording;
    if (samples.size() < s.frameLength)
        samples.resize(s.frameLength, 0);
    const std::vector<double> frameDb = endpointer::FrameEnergiesDb(samples, s.frameLength, s.hop);
    const SpeechSettings speechSettings;
    const std::vector<std::size_t> wordFrames = WordFrames(frameDb, speechSettings);
    bands.noise.assign(s.bandCount, 0.0);
    if (wordFrames.empty())
        return bands;

    const std::size_t bandCount = s.bandCount;
    const std::vector<double> energies = BandEnergies(samples, frameDb.size(), s);
    bands.noise = EstimateNoise(energies, frameDb, SpeechFrameMask(frameDb, speechSettings), bandCount);

    const std::size_t first = wordFrames.front() > marginFrames ? wordFrames.front() - marginFrames : 0;
    const std::size_t end = std::min<std::size_t>(wordFrames.back() + 1 + marginFrames, frameDb.size());
    bands.frameCount = static_cast<uint32_t>(end - first);
    bands.wordBegin = static_cast<uint32_t>(wordFrames.front() - first);
    bands.wordEnd = static_cast<uint32_t>(wordFrames.back() + 1 - first);
    bands.energies.assign(energies.begin() + static_cast<long>(first * bandCount),
                          energies.begin() + static_cast<long>(end * bandCount));
    bands.frameDb.assign(frameDb.begin() + static_cast<long>(first), frameDb.begin() + static_cast<long>(end));
    return bands;
}

Features RowsFromBands(const WordBands& bands, const FrontEndSettings& s)
{
    Features features;
    features.dimension = FeatureDimension(s);
    std::vector<std::size_t> wordFrames;
    for (std::size_t f = bands.wordBegin; f < bands.wordEnd; ++f)
        if (!endpointer::IsDigitalSilence(bands.frameDb[f]))
            wordFrames.push_back(f);
    if (wordFrames.empty())
        return features;

    // Noise off each band, then the floor below the word's loudest band.
    const std::size_t bandCount = bands.bandCount;
    const std::vector<double>& noise = bands.noise;
    std::vector<double> cleaned(wordFrames.size() * bandCount);
    double peak = 0.0;
    for (std::size_t r = 0; r < wordFrames.size(); ++r) {
        const double* frame = bands.Frame(wordFrames[r]);
        for (std::size_t b = 0; b < bandCount; ++b) {
            const double v = std::max(frame[b] - s.noiseSubtraction * noise[b], s.noiseRemainder * noise[b]);
            cleaned[r * bandCount + b] = v;
            peak = std::max(peak, v);
        }
    }
    const double floor = std::max(kAbsoluteFloor, peak * std::pow(10.0, -s.floorBelowPeakDb / 10.0));
    const std::size_t count = s.cepstrumCount;
    const std::vector<double>& cosines = CosinesFor(bandCount, count);
    std::vector<float> rows(wordFrames.size() * count);
    const std::size_t frames = wordFrames.size();
    std::vector<double> logBands(bandCount * frames);
    for (std::size_t r = 0; r < frames; ++r)
        for (std::size_t b = 0; b < bandCount; ++b)
            logBands[b * frames + r] = std::log(std::max(cleaned[r * bandCount + b], floor));
    Cepstra(logBands, cosines, frames, bandCount, count, rows);
    NormaliseOverWord(rows, wordFrames.size(), count, s);
    features.frameCount = static_cast<uint32_t>(wordFrames.size());
    features.values = WithSlopes(rows, wordFrames.size(), count, s.deltaWindow);
    return features;
}

WordBands WithNoiseAdded(const WordBands& bands, const std::vector<double>& noise)
{
    WordBands noisy = bands;
    if (noise.size() != bands.bandCount)
        return noisy;
    for (std::size_t f = 0; f < noisy.frameCount; ++f)
        for (std::size_t b = 0; b < noisy.bandCount; ++b)
            noisy.energies[f * noisy.bandCount + b] += noise[b];
    for (std::size_t b = 0; b < noisy.bandCount; ++b)
        noisy.noise[b] += noise[b];
    return noisy;
}

Features AnalyseSamples(const std::vector<int16_t>& samples, const FrontEndSettings& s)
{
    return RowsFromBands(AnalyseBands(samples, s), s);
}

} // namespace oreille
