// The typed capture device without a sound input: its level and the signals
// of its data path, its modes and lengths, a cleared sound.
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/CaptureLevel.h"
#include "tests/capture/CaptureTestSupport.h"

#include <QSignalSpy>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

using namespace capture;

namespace {

// The peak is compared as an int because a magnitude need not fit a 16-bit sample: -32768 has to
// come out as 32768, one more than the largest int16_t. The table also fixes the result for no
// bytes and for silence, both 0.
TEST(CaptureLevel, TheLoudestWholeSampleOfAPiece)
{
    struct Case {
        QByteArray samples;
        int peak;
    };
    // Two samples are four bytes; chopping one leaves 100 whole and only the low byte of 2000. The
    // expected peak of 100 means that a trailing half sample is left out of the level, just as the
    // lone 0x7f byte below counts as no sample.
    QByteArray halfAtEnd = PcmOf({100, 2000});
    halfAtEnd.chop(1);
    for (const Case& c : {Case {QByteArray(), 0}, Case {PcmOf({0, 0}), 0}, Case {PcmOf({30000, -5, 7}), 30000},
                          Case {PcmOf({100, -32768, 7}), 32768}, Case {PcmOf({-1200, 1199}), 1200},
                          Case {halfAtEnd, 100}, Case {QByteArray(1, '\x7f'), 0}}) {
        EXPECT_EQ(PeakMagnitude(c.samples), c.peak) << c.samples.toHex().toStdString();
    }
}

TEST(CaptureDevice, TheDataPathSetsTheLevelAndSignalsEveryWholeSample)
{
    auto device = CaptureDevice::WithRecordedSound({});
    QSignalSpy levels(device.get(), &CaptureDevice::LevelChanged);
    QSignalSpy pieces(device.get(), &CaptureDevice::SamplesArrived);
    EXPECT_EQ(device->Level(), 0);

    device->AcceptSamples(PcmOf({30000, -5}));
    EXPECT_EQ(device->Level(), 30000);
    device->AcceptSamples(PcmOf({12, -400}));
    EXPECT_EQ(device->Level(), 400) << "the level is the latest piece's, not the loudest so far";

    // A piece that ends inside a sample: the half waits for the next piece.
    const QByteArray split = PcmOf({-7000, 5});
    // The low byte of -7000 alone. The level has to stay at 400 here, since a lone byte must
    // neither be read as a sample nor reset the level to 0.
    device->AcceptSamples(split.first(1));
    EXPECT_EQ(device->Level(), 400) << "no whole sample arrived";
    device->AcceptSamples(split.sliced(1));
    EXPECT_EQ(device->Level(), 7000);

    // Four calls but three signals: the one-byte piece made no whole sample, so it signalled
    // nothing.
    ASSERT_EQ(levels.count(), 3);
    EXPECT_EQ(levels.at(2).at(0).toInt(), 7000);
    ASSERT_EQ(pieces.count(), 3);
    // The third signal carries all four bytes, so a listener gets the held-back byte joined to the
    // rest and can count on whole samples.
    EXPECT_EQ(pieces.at(2).at(0).toByteArray(), split);
    EXPECT_EQ(device->Sound(), PcmOf({30000, -5, 12, -400, -7000, 5}));
    EXPECT_EQ(device->LengthInBytes(), 12);
}

TEST(CaptureDevice, ModesAndLengthsOfAGivenSound)
{
    // 33075 samples at 22050 a second are 1.5 s, hence 1500 ms, and at two bytes each 66150 bytes.
    auto device = CaptureDevice::WithRecordedSound(PcmOf(std::vector<std::int16_t>(33075, 1)));
    EXPECT_EQ(device->Mode(), CaptureMode::Stopped);
    EXPECT_EQ(device->LengthInMilliseconds(), 1500);
    EXPECT_EQ(device->LengthInBytes(), 66150);
    EXPECT_FALSE(device->Record()) << "no input to record from";
    EXPECT_EQ(device->Mode(), CaptureMode::Stopped);

    // Made from an empty input choice and never recorded into, this device reports NotReady, where
    // one given a sound reports Stopped.
    CaptureDevice unused(CaptureInputChoice {});
    EXPECT_EQ(unused.Mode(), CaptureMode::NotReady);
    EXPECT_EQ(unused.LengthInMilliseconds(), 0);
}

TEST(CaptureDevice, AClearedSoundStartsAfreshButKeepsAHalfSample)
{
    auto device = CaptureDevice::WithRecordedSound(PcmOf({1, 2, 3}));
    device->ClearSound();
    EXPECT_EQ(device->LengthInBytes(), 0);
    // The low byte of the sample goes in before the clearing and the high byte after it. Were the
    // held byte dropped with the sound, every later sample would be put together from the wrong
    // pair of bytes.
    device->AcceptSamples(PcmOf({4}).first(1));
    device->ClearSound();
    device->AcceptSamples(PcmOf({4}).sliced(1));
    EXPECT_EQ(device->Sound(), PcmOf({4})) << "the sample split across the clearing stays whole";
}

TEST(CaptureDevice, SamplesArrivingWhileASlotRunsAreSignalledAfterItInOrder)
{
    auto device = CaptureDevice::WithRecordedSound({});
    std::vector<QByteArray> order;
    int depth = 0, deepest = 0;
    QObject::connect(device.get(), &CaptureDevice::SamplesArrived, device.get(), [&](const QByteArray& samples) {
        ++depth;
        deepest = std::max(deepest, depth);
        order.push_back(samples);
        // As a nested event loop would: more samples arrive, and the sound is cleared.
        if (order.size() == 1) {
            // Both calls are made from inside the slot, so the device has to hold their samples
            // back until the slot returns. They then arrive as the single piece {2, 3}.
            device->AcceptSamples(PcmOf({2}));
            device->AcceptSamples(PcmOf({3}));
        }
        // The clearing happens while 2 and 3 are still waiting to be signalled. The expected order
        // shows that it must not drop them.
        device->ClearSound();
        --depth;
    });
    device->AcceptSamples(PcmOf({1}));
    EXPECT_EQ(deepest, 1) << "no signal inside another";
    EXPECT_EQ(order, (std::vector<QByteArray> {PcmOf({1}), PcmOf({2, 3})})) << "what came meanwhile comes next, whole";
    EXPECT_EQ(device->Level(), 3);
}

TEST(CaptureDevice, ASlotMayDestroyTheDevice)
{
    auto device = CaptureDevice::WithRecordedSound({});
    int levels = 0;
    QObject::connect(device.get(), &CaptureDevice::LevelChanged, device.get(), [&](int) { ++levels; });
    QObject::connect(device.get(), &CaptureDevice::SamplesArrived, device.get(), [&](const QByteArray&) {
        // With a piece still pending, the device is destroyed within its own signal. Back in
        // AcceptSamples, the device may neither touch its members nor go on to the pending piece.
        device->AcceptSamples(PcmOf({9})); // still waiting to be signalled
        device.reset();
    });
    device->AcceptSamples(PcmOf({1}));
    EXPECT_EQ(device, nullptr);
    // A count of zero also pins the order of the signals: SamplesArrived comes before
    // LevelChanged, which is therefore never reached here.
    EXPECT_EQ(levels, 0) << "nothing is signalled by a device that is gone";
}

} // namespace
