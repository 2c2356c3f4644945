// Golden LCD pictures: tests/fixtures/lcd/NAME.txt, 32 lines of 122 characters ('#' ink, '.'
// clear), compared byte for byte with what the glass shows. With QARVO_UPDATE_GOLDEN set in the
// environment the picture shown is written as the golden one instead (a deliberate change to the
// glass: look at each changed file before committing).
#pragma once

#include "board/Board.h"

#include <string>

// Empty when the glass's text agrees with the golden picture NAME, else what differs and the
// text shown.
std::string CompareGolden(const std::string& name, const std::string& shown);

// The board's glass now against the golden picture NAME.
std::string GoldenLcd(board::Board& board, const std::string& name);
