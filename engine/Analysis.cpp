#include "engine/Analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/Functions.h"
#include "transform/FFT.h"

namespace {

// Room for `count` values kept for one call: inside the object (on the
// stack) up to twice the engine's frame size, where nothing can fail, else
// from the heap (std::vector, which throws rather than fail quietly).
template <typename T> class Scratch {
public:
    explicit Scratch(size_t count) : heap_(count > kInline ? count : 0) { }
    T* data() { return heap_.empty() ? inline_ : heap_.data(); }

private:
    static constexpr size_t kInline = 1024;
    T inline_[kInline];
    std::vector<T> heap_;
};

// A table of `count` zero-filled entries; a table of no entries is no table.
template <typename T> bool NewTable(T*& table, size_t count)
{
    table = nullptr;
    if (count == 0)
        return true;
    table = static_cast<T*>(std::calloc(count, sizeof(T)));
    return table != nullptr;
}

// Every frame's buffers in one block, kind after kind: the signals (n values
// each), then the log energies (zeros: the filter sums start from them) and
// the cepstra (13 each). The first frame's signal is the block's start, which
// WavFile_DeleteWindows frees. The spectra are not kept per frame:
// WavFile_MFCC works out the power spectra a group of frames at a time in
// one buffer, so a process touches (and the system zeroes) 2n values per
// frame fewer.
bool AllocateFrameStorage(s_wSamples* samples, unsigned long n)
{
    const size_t frames = samples->frame_count;
    const size_t perFrame = static_cast<size_t>(n) + 2 * kFilterCount;
    if (frames == 0)
        return true;
    if (frames > SIZE_MAX / sizeof(float) / perFrame)
        return false;
    float* block = static_cast<float*>(std::malloc(frames * perFrame * sizeof(float)));
    if (block == nullptr)
        return false;
    float* energies = block + frames * n;
    std::memset(energies, 0, frames * kFilterCount * sizeof(float));
    for (size_t f = 0; f < frames; ++f) {
        samples->frames[f] = {block + f * n, nullptr, nullptr};
        samples->log_energies[f] = energies + f * kFilterCount;
        samples->cepstra[f] = energies + (frames + f) * kFilterCount;
    }
    return true;
}

// The 13 filters' weights (n/2 zeros each) in one block, freed with the first.
bool AllocateFilterWeights(s_wSamples* samples, unsigned long n)
{
    const size_t binCount = n / 2;
    float* block = static_cast<float*>(std::calloc(kFilterCount * binCount + 1, sizeof(float)));
    if (block == nullptr)
        return false;
    for (unsigned i = 0; i < kFilterCount; ++i)
        samples->filters[i].weights = block + i * binCount;
    return true;
}

// A sample's value is sample / 65535, formed in double and rounded to single.
// A 16-bit sample has only 65536 values, and for every one of them the
// product with the double nearest 1/65535 rounds to the same float as the
// quotient (checked value by value; the tests frame every value), so the
// division, many times slower, is left out.
constexpr double kOneOver65535 = 1.0 / 65535.0;

float WindowedSample(int16_t sample, float weight)
{
    const float x = static_cast<float>(static_cast<double>(sample) * kOneOver65535);
    return static_cast<float>(static_cast<double>(weight) * static_cast<double>(x));
}

// One frame of n samples, of which the first `held` are there (the rest are 0).
void WindowFrame(const int16_t* samples, unsigned long held, unsigned long n, const float* window, float* signal)
{
    for (unsigned long j = 0; j < held; ++j)
        signal[j] = WindowedSample(samples[j], window[j]);
    for (unsigned long j = held; j < n; ++j)
        signal[j] = WindowedSample(0, window[j]);
}

// The window's n weights, computed once per recording rather than once per frame.
void MakeWindowTable(unsigned long n, float* window)
{
    for (unsigned long j = 0; j < n; ++j)
        window[j] = WindowPonder(j, n);
}

} // namespace

void WavFile_MakeFilters(unsigned long n, s_wSamples* samples)
{
    const uint32_t nyquist = samples->sample_rate / 2;
    const float top = FrequencyToMel(static_cast<float>(nyquist));
    const float width = static_cast<float>(static_cast<double>(top) / 14.0 * 2.0);
    const unsigned long binCount = n / 2;
    for (unsigned i = 0; i < kFilterCount; ++i) {
        s_wFilter& filter = samples->filters[i];
        const double spacing = static_cast<double>(width) / 2.0;
        filter.mel_start = static_cast<float>(static_cast<double>(i) * spacing);
        filter.mel_end = static_cast<float>(static_cast<double>(i) * spacing + static_cast<double>(width));
        const float lo = static_cast<float>(static_cast<double>(MelToFrequency(filter.mel_start))
                                            / static_cast<double>(nyquist) * static_cast<double>(n) / 2.0);
        const float hi = static_cast<float>(static_cast<double>(MelToFrequency(filter.mel_end))
                                            / static_cast<double>(nyquist) * static_cast<double>(n) / 2.0);
        const unsigned long first = static_cast<unsigned long>(std::floor(lo));
        unsigned long last = static_cast<unsigned long>(std::floor(hi));
        if (last > binCount)
            last = binCount; // never past the weights (cannot happen at 22050 Hz)
        for (unsigned long k = first; k < last; ++k)
            filter.weights[k] = WindowPonder(k - first, last - first);
    }
}

namespace {

// The bins a filter weighs: its weights are zero outside [first, last).
struct BinRange {
    unsigned long first;
    unsigned long last;
};

BinRange WeightedBins(const float* weights, unsigned long binCount)
{
    BinRange range {0, 0};
    while (range.first < binCount && weights[range.first] == 0.0f)
        ++range.first;
    range.last = binCount;
    while (range.last > range.first && weights[range.last - 1] == 0.0f)
        --range.last;
    return range;
}

// The sum of weights[k] x power[k] over k = 0..n/2-1 builds up in the float
// itself. A zero weight times a finite power adds exactly +0 to a sum that is
// never negative, so only the weighted bins need to be visited; a non-finite
// power takes the long way, where 0 x inf gives its NaN as the rule says.
void LogFilterEnergiesLongWay(const float* power, unsigned long binCount, const s_wFilter* filters, float* energies)
{
    for (unsigned j = 0; j < kFilterCount; ++j) {
        const float* weights = filters[j].weights;
        float sum = energies[j];
        for (unsigned long k = 0; k < binCount; ++k)
            sum = static_cast<float>(static_cast<double>(weights[k]) * static_cast<double>(power[k])
                                     + static_cast<double>(sum));
        energies[j] = static_cast<float>(std::log10(static_cast<double>(sum)));
    }
}

// The 13 sums of the weighted bins side by side. Each filter's sum is a
// chain of dependent additions; one after the other they leave the processor
// waiting on each. Here step t adds every filter's term t at once: filter j's
// terms are the very products weights[k] x power[k] (formed in double, as
// above) added in its own bin order, so every sum keeps its bits. The terms
// sit right-aligned in rows of kFilterLanes, and a filter's steps before its
// first term add -0, which leaves every value as it is (x + -0 == x for
// every x, zeros of both signs included, and a NaN stays a NaN).
constexpr unsigned kFilterLanes = 16;

// The rows of terms, kept from frame to frame: the cells no filter uses
// stay -0.
struct FilterTerms {
    unsigned long longest = 0;
    std::vector<double> rows;
};

FilterTerms MakeFilterTerms(const BinRange* ranges)
{
    FilterTerms terms;
    for (unsigned j = 0; j < kFilterCount; ++j)
        terms.longest = std::max(terms.longest, ranges[j].last - ranges[j].first);
    terms.rows.assign(terms.longest * kFilterLanes, -0.0);
    return terms;
}

void AddRows(const double* __restrict rows, unsigned long count, float* __restrict sums)
{
    for (unsigned long t = 0; t < count; ++t, rows += kFilterLanes) {
        for (unsigned j = 0; j < kFilterLanes; ++j)
            sums[j] = static_cast<float>(rows[j] + static_cast<double>(sums[j]));
    }
}

void LogFilterEnergiesSideBySide(const float* power, const s_wFilter* filters, const BinRange* ranges,
                                 FilterTerms& terms, float* energies)
{
    for (unsigned j = 0; j < kFilterCount; ++j) {
        const float* weights = filters[j].weights;
        const unsigned long start = terms.longest - (ranges[j].last - ranges[j].first);
        double* term = terms.rows.data() + start * kFilterLanes + j;
        for (unsigned long k = ranges[j].first; k < ranges[j].last; ++k, term += kFilterLanes)
            *term = static_cast<double>(weights[k]) * static_cast<double>(power[k]);
    }
    float sums[kFilterLanes] = {};
    for (unsigned j = 0; j < kFilterCount; ++j)
        sums[j] = energies[j];
    AddRows(terms.rows.data(), terms.longest, sums);
    for (unsigned j = 0; j < kFilterCount; ++j)
        energies[j] = static_cast<float>(std::log10(static_cast<double>(sums[j])));
}

// False when one of the bins' powers is an infinity or a NaN.
bool AllFinite(const float* power, unsigned long binCount)
{
    unsigned notFinite = 0; // an infinity or a NaN fails the comparison
    for (unsigned long k = 0; k < binCount; ++k)
        notFinite |= static_cast<unsigned>(!(power[k] <= std::numeric_limits<float>::max()));
    return notFinite == 0;
}

} // namespace

uint32_t WavFile_FrameCount(uint32_t sampleCount, unsigned long n)
{
    const unsigned long hop = n / 2;
    if (sampleCount == 0 || hop == 0)
        return 0;
    if (sampleCount <= hop)
        return 1;
    return static_cast<uint32_t>((sampleCount + hop - 1) / hop - 1);
}

bool WavFile_AllocateWindows(unsigned long n, s_wSamples* samples)
{
    samples->frames = nullptr;
    samples->filters = nullptr;
    samples->log_energies = nullptr;
    samples->cepstra = nullptr;
    samples->frame_count = WavFile_FrameCount(samples->sample_count, n);
    const uint32_t frameCount = samples->frame_count;

    // calloc leaves every per-frame pointer and every weights pointer null.
    if (!NewTable(samples->frames, frameCount) || !NewTable(samples->filters, kFilterCount)
        || !NewTable(samples->log_energies, frameCount) || !NewTable(samples->cepstra, frameCount))
        return false;
    return AllocateFrameStorage(samples, n) && AllocateFilterWeights(samples, n);
}

void WavFile_TakeRecording(const WavRecording& recording, s_wSamples* samples)
{
    const contracts::WavHeader& header = recording.header;
    std::memcpy(samples->riff_id, header.riffId, 4);
    samples->riff_size = header.riffSize;
    std::memcpy(samples->wave_id, header.waveId, 4);
    std::memcpy(samples->fmt_id, header.fmtId, 4);
    samples->fmt_size = header.fmtSize;
    samples->format_tag = header.formatTag;
    samples->channels = header.channels;
    samples->sample_rate = header.sampleRate;
    samples->byte_rate = header.byteRate;
    samples->block_align = header.blockAlign;
    samples->bits_per_sample = header.bitsPerSample;
    std::memcpy(samples->data_id, header.dataId, 4);
    samples->data_size = header.dataSize;
    samples->sample_count = recording.sampleCount;
}

void WavFile_MakeWindows(const WavRecording& recording, unsigned long n, s_wSamples* samples)
{
    const unsigned long hop = n / 2;
    // Samples past the recording's end, or past what the file held, are 0.
    const unsigned long total = std::min<unsigned long>(samples->sample_count, recording.samples.size());
    Scratch<float> window(n);
    MakeWindowTable(n, window.data());
    // Every frame starts hop samples after the previous one.
    for (uint32_t f = 0; f < samples->frame_count; ++f) {
        const unsigned long start = static_cast<unsigned long>(f) * hop;
        const unsigned long held = start < total ? std::min(n, total - start) : 0;
        WindowFrame(recording.samples.data() + (held > 0 ? start : 0), held, n, window.data(),
                    samples->frames[f].signal);
    }
}

void WavFile_DeleteWindows(s_wSamples* samples)
{
    if (samples->frames != nullptr && samples->frame_count > 0)
        std::free(samples->frames[0].signal);
    if (samples->filters != nullptr)
        std::free(samples->filters[0].weights);
    std::free(samples->frames);
    std::free(samples->filters);
    std::free(samples->log_energies);
    std::free(samples->cepstra);
    samples->frames = nullptr;
    samples->filters = nullptr;
    samples->log_energies = nullptr;
    samples->cepstra = nullptr;
}

void WavFile_MFCC(unsigned long n, s_wSamples* samples)
{
    WavFile_MakeFilters(n, samples);
    const unsigned long binCount = n / 2;
    BinRange ranges[kFilterCount];
    for (unsigned j = 0; j < kFilterCount; ++j)
        ranges[j] = WeightedBins(samples->filters[j].weights, binCount);
    FilterTerms terms = MakeFilterTerms(ranges);
    // The power spectra of a group of frames at once (as many as the
    // transform takes side by side), in one buffer used again for every group.
    std::vector<float> powers(kFftFramesAtOnce * binCount);
    float* rows[kFftFramesAtOnce];
    for (uint32_t i = 0; i < kFftFramesAtOnce; ++i)
        rows[i] = powers.data() + i * binCount;
    for (uint32_t first = 0; first < samples->frame_count; first += kFftFramesAtOnce) {
        const uint32_t count = std::min(samples->frame_count - first, kFftFramesAtOnce);
        FFTPowerFrames(samples->frames + first, rows, count, static_cast<long>(n));
        for (uint32_t i = 0; i < count; ++i) {
            float* energies = samples->log_energies[first + i];
            if (AllFinite(rows[i], binCount))
                LogFilterEnergiesSideBySide(rows[i], samples->filters, ranges, terms, energies);
            else
                LogFilterEnergiesLongWay(rows[i], binCount, samples->filters, energies);
        }
    }
    for (uint32_t f = 0; f < samples->frame_count; ++f)
        iDCT(kFilterCount, samples->log_energies[f], samples->cepstra[f]);
}
