// The engine's command line: the option words -p, -s, -c and -d in any order
// and up to two paths, the same for every engine.
#pragma once

struct s_wOptions {
    bool play = false;
    bool make = false;
    bool compare = false;
    bool dictionary = false;
};

// Options and up to two paths (null when not given); false, with
// "Error: Incorrect argument." printed (code 7), on a third path. A repeated
// option word counts as a path.
bool CommandLine_Parse(int argc, char** argv, s_wOptions& options, const char*& path1, const char*& path2);
