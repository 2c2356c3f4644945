#include "Current.h"

#include <cstdio>
#include <cstdlib>

namespace board {

void NoDoorwayBoard() {
    std::fprintf(stderr, "qarvo: firmware called the doorway with no board running\n");
    std::abort();
}

} // namespace board
