#pragma once
// Tovik's modes behind the engines' shared main: a feature file made (-s),
// a recording recognised against a dictionary through a temporary feature
// file in the run's private folder (-d), two feature files compared (-c).

#include "engine-shell/EngineMain.h"

// Tovik's banner and modes; the private folder of a -d run is removed in
// `finish`.
EngineModes Tovik_Modes();
