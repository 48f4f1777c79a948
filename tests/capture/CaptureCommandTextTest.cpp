// The command texts the panel sends, and texts close to them that are not commands.
#include "platform/capture/CaptureCommandText.h"

#include <gtest/gtest.h>

using namespace capture;

namespace {

// Compares only the action, so texts that differ just in their value or item share one expected
// result: the status texts all give Status, and both time formats give SetTimeFormat. The last two
// rows add leading, trailing and repeated blanks, a tab between words and capital letters.
TEST(CaptureCommandText, EveryPanelCommandIsRecognised)
{
    struct Case {
        const char* text;
        CaptureAction action;
    };
    // Each row names its type because a range-for cannot deduce a list type from bare braces.
    for (const Case& c : {
             Case {"close all", CaptureAction::CloseAll},
             Case {"open new type waveaudio alias capture", CaptureAction::OpenNew},
             Case {"seek capture to start", CaptureAction::SeekToStart},
             Case {"set capture samplespersec 22050", CaptureAction::SetSamplesPerSec},
             Case {"set capture bitspersample 16", CaptureAction::SetBitsPerSample},
             Case {"set capture channels 1", CaptureAction::SetChannels},
             Case {"record capture", CaptureAction::Record},
             Case {"stop capture", CaptureAction::Stop},
             Case {"play capture from 0", CaptureAction::PlayFromStart},
             Case {"save capture \"C:\\Marlo\\output.wav\"", CaptureAction::Save},
             Case {"status capture mode", CaptureAction::Status},
             Case {"set capture time format ms", CaptureAction::SetTimeFormat},
             Case {"set capture time format bytes", CaptureAction::SetTimeFormat},
             Case {"status capture length", CaptureAction::Status},
             Case {"status capture channels", CaptureAction::Status},
             Case {"status capture bitspersample", CaptureAction::Status},
             Case {"status capture bytespersec", CaptureAction::Status},
             Case {"close capture", CaptureAction::Close},
             // Blanks and case as the command texts allow.
             Case {"  Record   CAPTURE ", CaptureAction::Record},
             Case {"STATUS capture\tMODE", CaptureAction::Status},
         }) {
        // EXPECT_EQ lets the loop go on after a mismatch, and the streamed text tells which row
        // failed.
        EXPECT_EQ(ParseCaptureCommand(c.text).action, c.action) << c.text;
    }
}

// Covers what the action alone cannot tell: the number behind a set command, the time format and
// the status item. The three numeric settings are read back through the same number field.
TEST(CaptureCommandText, ValuesAndItemsAreRead)
{
    EXPECT_EQ(ParseCaptureCommand("set capture samplespersec 22050").number, 22050);
    EXPECT_EQ(ParseCaptureCommand("set capture bitspersample 16").number, 16);
    EXPECT_EQ(ParseCaptureCommand("set capture channels 2").number, 2);
    EXPECT_EQ(ParseCaptureCommand("set capture time format ms").timeFormat, CaptureTimeFormat::Milliseconds);
    EXPECT_EQ(ParseCaptureCommand("set capture time format bytes").timeFormat, CaptureTimeFormat::Bytes);
    struct Item {
        const char* text;
        CaptureStatusItem item;
    };
    // These rows all parse to the same Status action, so the item is the only result that tells
    // them apart.
    for (const Item& c : {Item {"status capture mode", CaptureStatusItem::Mode},
                          Item {"status capture length", CaptureStatusItem::Length},
                          Item {"status capture channels", CaptureStatusItem::Channels},
                          Item {"status capture bitspersample", CaptureStatusItem::BitsPerSample},
                          Item {"status capture bytespersec", CaptureStatusItem::BytesPerSec}}) {
        EXPECT_EQ(ParseCaptureCommand(c.text).statusItem, c.item) << c.text;
    }
}

// The path must come back exactly as it stands between the quotes: the double blank, the accented
// letter and the backslashes are kept. Blanks after the closing quote are accepted and do not
// become part of the path. One character is the shortest path tried here; an empty pair of quotes
// belongs to the rejected texts below.
TEST(CaptureCommandText, SavePathIsTakenFromBetweenTheQuotes)
{
    struct Case {
        const char* text;
        const char* path;
    };
    // The doubled backslashes are C++ escapes, so both the command and the expected path hold
    // single ones.
    for (const Case& c : {Case {"save capture \"/tmp/output.wav\"", "/tmp/output.wav"},
                          Case {"save capture \"/tmp/with  two blanks/é.wav\"", "/tmp/with  two blanks/é.wav"},
                          Case {"save capture \"C:\\Marlo\\output.wav\"  ", "C:\\Marlo\\output.wav"},
                          Case {"save capture \"a\"", "a"}}) {
        // Parsed once per row, so that the action and the path are checked on the same request.
        const CaptureRequest request = ParseCaptureCommand(c.text);
        EXPECT_EQ(request.action, CaptureAction::Save) << c.text;
        EXPECT_EQ(request.path, c.path) << c.text;
    }
}

// Most rows are a valid command with one thing changed: a word missing, a word too many, another
// alias, or a value outside what is accepted. The number rows cover a missing, a non-numeric, a
// negative and a 23-digit value, the last being too large for 64 bits. The save rows cover
// missing, empty and unclosed quotes, text after the closing quote and a quote inside the path. A
// trailing newline also spoils a command, although a tab between words counts as a blank in the
// first test.
TEST(CaptureCommandText, OtherTextsAreNotCommands)
{
    for (const char* text : {
             "",
             "   ",
             "capture",
             "close",
             "close other",
             "close all now",
             "open new type waveaudio alias other",
             "open new type sequencer alias capture",
             "open new type waveaudio",
             "record",
             "record capture now",
             "record other",
             "stop",
             "play capture",
             "play capture from 10",
             "play capture from x",
             "seek capture to end",
             "status capture",
             "status capture position",
             "status capture mode now",
             "status other mode",
             "set capture samplespersec",
             "set capture samplespersec abc",
             "set capture samplespersec -22050",
             "set capture samplespersec 22050 1",
             "set capture samplespersec 99999999999999999999999",
             "set capture time format frames",
             "set capture time format",
             "set capture quality 1",
             "save capture",
             "save capture /tmp/unquoted.wav",
             "save capture \"\"",
             "save capture \"/tmp/open.wav",
             "save capture \"/tmp/a.wav\" more",
             "save capture \"/tmp/a\"b.wav\"",
             "save other \"/tmp/a.wav\"",
             "status capture mode\n",
             "one two three four five six seven eight nine ten",
         }) {
        // Only the action is checked, so the other fields of a rejected request are left open
        // here. The added quotes make the empty and the all-blank rows visible in a failure
        // message.
        EXPECT_EQ(ParseCaptureCommand(text).action, CaptureAction::Unrecognized) << '"' << text << '"';
    }
}

} // namespace
