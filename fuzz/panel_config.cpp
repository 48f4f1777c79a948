// The panel's configuration round trip: any config.ini, loaded at start-up
// and saved at once, comes back as the lines the boxes were filled from,
// byte for byte, without a message.
#include "fuzz/FuzzSupport.h"
#include "fuzz/OffscreenApp.h"
#include "fuzz/ReferenceText.h"

#include "panel/Form1.h"
#include "platform/gui/MessageBox.h"
#include "desktop-common/TextConventions.h"

#include <filesystem>

using namespace panel;

namespace {

int messagesShown = 0;

// The five lines as saved: those read (the start-up stops at the first one
// missing, leaving the rest empty), the default address for an empty fifth;
// then the listening line, unticked, when the file had one or had no line.
std::string ExpectedSave(const std::vector<std::string>& lines)
{
    std::string saved;
    for (size_t i = 0; i < 5; ++i) {
        std::string line = i < lines.size() ? lines[i] : std::string();
        if (i == 4 && lines.size() >= 5 && line.empty())
            line = "378";
        saved += line + "\r\n";
    }
    if (lines.empty() || lines.size() >= 6)
        saved += "0\r\n";
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceStandardOutput();
    std::filesystem::create_directory(fuzz::ScratchPath("panel"));
    std::filesystem::create_directory(fuzz::ScratchPath("port"));
    setenv("MARLO_PORT", ("sim:" + fuzz::ScratchPath("port")).c_str(), 1);
    fuzz::OffscreenApplication();
    SetMessageBoxObserver([](const QString&, const QString&, MessageIcon) { ++messagesShown; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzz::AsText(data, size);
    const auto lines = reference::Lines(bytes, kMaxTextLineLength);
    // A ticked listening line would start listening on the sound server.
    if (!lines || (lines->size() >= 6 && (*lines)[5] == "1"))
        return 0;
    const std::string configPath = fuzz::ScratchPath("panel/config.ini");
    fuzz::WriteFile(configPath, bytes);
    messagesShown = 0;
    {
        Form1 form(QString::fromStdString(fuzz::ScratchPath("panel")));
        form.SetEndProgram([] {});
        form.Form_Load();
        form.cmdConfigSav_Click();
        form.Form_Unload();
    }
    const std::string saved = fuzz::ReadFile(configPath);
    FUZZ_CHECK(messagesShown == 0, "a message was shown");
    FUZZ_CHECK(saved == ExpectedSave(*lines), "saved %zu bytes, expected %zu", saved.size(),
               ExpectedSave(*lines).size());
    return 0;
}
