#include "Current.h"

#include "../Board.h"

#include <cstdio>
#include <cstdlib>

namespace board {

Board& DoorwayBoard() {
    Board* b = Board::Current();
    if (b == nullptr) {
        std::fprintf(stderr, "qarvo: firmware called the doorway with no board running\n");
        std::abort();
    }
    return *b;
}

} // namespace board
