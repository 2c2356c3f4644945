#include "Golden.h"

#include "sim/frontend/core/Pictures.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string CompareGolden(const std::string& name, const std::string& shown) {
    const std::string path = QARVO_SOURCE_DIR "/tests/fixtures/lcd/" + name + ".txt";
    if (std::getenv("QARVO_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << shown;
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "no golden picture " + path + "; the glass shows:\n" + shown;
    }
    std::stringstream golden;
    golden << in.rdbuf();
    if (golden.str() == shown) {
        return {};
    }
    return "the glass differs from " + path + "; it shows:\n" + shown;
}

std::string GoldenLcd(board::Board& board, const std::string& name) {
    return CompareGolden(name, sim::LcdText(board));
}
