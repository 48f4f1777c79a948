// A stand-in for the recognition engine in the cycle's tests. It writes the
// arguments it was given and its working folder to $FAKE_ENGINE_LOG, then
// acts on the result file "output.txt" of its working folder:
//   FAKE_ENGINE_WORD=text   writes text (set but empty: an empty file)
//   FAKE_ENGINE_DELETE=1    deletes the file (it vanished after the check)
//   unset                   leaves the file as it is (a stale result)
// FAKE_ENGINE_SLEEP_MS makes it run that long first; FAKE_ENGINE_PAUSE=1
// makes it wait for a key at the end, as the engine does after a failure
// (until a line or the end of its standard input). It ends as the engine
// does on a normal run, with exit status 255.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (const char* sleep = std::getenv("FAKE_ENGINE_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
    if (const char* log = std::getenv("FAKE_ENGINE_LOG")) {
        std::ofstream out(log, std::ios::binary);
        out << std::filesystem::current_path().string() << '\n';
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
    }
    if (const char* word = std::getenv("FAKE_ENGINE_WORD"))
        std::ofstream("output.txt", std::ios::binary | std::ios::trunc) << word;
    else if (std::getenv("FAKE_ENGINE_DELETE"))
        std::remove("output.txt");
    if (std::getenv("FAKE_ENGINE_PAUSE"))
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        }
    return 255;
}
