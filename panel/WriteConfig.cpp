// marlo-write-config: writes a control panel configuration (config.ini) from
// its five lines, through the panel's own writer, for scripts that prepare a
// panel (scripts/run-main.sh). An existing file is never replaced.
// Usage: marlo-write-config CONFIG ENGINE DICTIONARY RESULT COMMANDS ADDRESS [LISTENING]
// (LISTENING, the sixth line: 1 listening continuously, 0 not)
#include "contracts/PanelConfiguration.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: %s CONFIG ENGINE DICTIONARY RESULT COMMANDS ADDRESS [LISTENING]\n", argv[0]);
        return 2;
    }
    contracts::PanelConfiguration configuration {argv[2], argv[3], argv[4], argv[5], argv[6], std::nullopt};
    if (argc == 8)
        configuration.listening = argv[7];
    for (const std::string* line : contracts::ConfigurationLines(configuration)) {
        if (!contracts::IsConfigurationLine(*line)
            || !contracts::IsConfigurationLine(configuration.listening.value_or(""))) {
            std::fprintf(stderr, "%s: a line of config.ini cannot hold a line end: '%s'\n", argv[0], line->c_str());
            return 2;
        }
    }
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 1;
    }
    const std::string text = contracts::PanelConfigurationText(configuration);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !written) {
        std::fprintf(stderr, "%s: %s: cannot be written\n", argv[0], argv[1]);
        unlink(argv[1]);
        return 1;
    }
    return 0;
}
