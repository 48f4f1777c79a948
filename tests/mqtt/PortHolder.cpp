// A listener that is killed outright, for the last-will test: opens the port
// named on its command line, writes one byte, then waits to be killed.
#include "platform/port/PortAccess.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    port::PortAccess access;
    if (!access.Initialize(0x378, argv[1]) || !access.SetPortVal(0x378, 5, 1))
        return 1;
    for (;;)
        pause(); // until killed
}
