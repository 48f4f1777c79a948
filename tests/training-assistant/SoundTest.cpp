#include "TrainingTestSupport.h"
