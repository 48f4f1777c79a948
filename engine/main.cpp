// Tovik: the console recognition engine by MFCC features and DTW.

#include "contracts/EngineProfiles.h"
#include "engine-shell/EngineMain.h"
#include "engine/Modes.h"

int main(int argc, char** argv)
{
    return EngineMain(argc, argv, contracts::EngineProfileNamed("Tovik"), Tovik_Modes());
}
