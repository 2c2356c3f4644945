/*
 * Compares the text of the simulated glass with a stored picture: an empty result means they
 * match, otherwise it is a message with the text shown. With QARVO_UPDATE_GOLDEN set, the picture
 * is rewritten instead and nothing is compared.
 */
#include "DisplayTest.h"

#include "sim/Pictures.h"

#include <cstdlib>
#include <sstream>

std::string GoldenLcd(board::Board& board, const std::string& name) {
    const std::string path = QARVO_SOURCE_DIR "/tests/fixtures/lcd/" + name + ".txt";
    const std::string shown = sim::LcdText(board);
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
