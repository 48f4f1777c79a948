// Oreille: the recognition engine for real voices in real rooms, with the
// engines' shared command line (-p, -s, -c, -d), exit codes, messages and
// result file.

#include "contracts/EngineProfiles.h"
#include "engine-shell/EngineMain.h"
#include "room-engine/Recognition.h"

int main(int argc, char** argv)
{
    return EngineMain(argc, argv, contracts::EngineProfileNamed("Oreille"), oreille::Oreille_Modes());
}
