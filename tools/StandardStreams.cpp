/*
 * Records which of descriptors 0 to 2 were closed at start and fills each of them with /dev/null.
 * Closed answers from that record first.
 */
#include "tools/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

namespace frayline {
namespace {

bool closed[3] = {false, false, false};

}  // namespace

void StandardStreams::Reserve()
{
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0)
            continue;
        closed[descriptor] = true;
        // The lowest free number is this one.
        const int standIn = open("/dev/null", O_RDWR);
        // If /dev/null opened at another number, it is moved onto the gap.
        if (standIn >= 0 && standIn != descriptor) {
            dup2(standIn, descriptor);
            close(standIn);
        }
    }
}

bool StandardStreams::Closed(int descriptor)
{
    if (descriptor >= 0 && descriptor < 3 && closed[descriptor])
        return true;
    return fcntl(descriptor, F_GETFD) < 0;
}

}  // namespace frayline
