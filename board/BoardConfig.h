// What a board is built with: the drives, the identity the BIOS reports, the memory.
#pragma once

#include "InjectedFault.h"
#include "remote/BuiltInRemotes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace board {

struct BoardConfig {
    // Drive letter (upper case) -> host folder. A: holds the program's folder.
    std::map<char, std::string> drives;
    // What the BIOS reports; the defaults pass the firmware's platform check.
    uint16_t chipId = 0x013C;
    uint16_t biosVersion = 0x0105;
    uint16_t loaderVersion = 0x0208;
    uint16_t featuresAx = 0x0001;
    uint16_t featuresBx = 0x0000;
    uint16_t featuresDx = 0x0027;
    // Far heap available to the firmware, in bytes.
    uint32_t ramBytes = 512 * 1024;
    // The remote in the user's hand, and the seed of the infrared receiver's jitter and noise.
    RemoteDefinition remote = BuiltInDefinition(kDefaultRemote);
    uint64_t irSeed = 1;
    // Board faults end the run.
    bool strictFaults = false;
    // Hardware faults injected into the run (decoder stall, failed reset).
    std::vector<InjectedFault> faults;
};

class Board;
// Builds every model of the board and wires it up as the SC12 board is wired.
void AssembleBoard(Board& board, const BoardConfig& config);

} // namespace board
