/*
 * Flushes C++ and C output by hand, since std::_Exit need not do so.
 */
#include "desktop-common/ProcessExit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace desktop {

void ExitSkippingTeardown(int status)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace desktop
