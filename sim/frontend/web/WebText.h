// The texts of the page's events: JSON strings and base64, written (never parsed) by the
// program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A UTF-8 text as a JSON string, quotes included: controls, quotes and backslashes escaped,
// a byte that is no part of valid UTF-8 written as U+FFFD, and "</" as "<\/".
std::string JsonString(std::string_view utf8);
std::string Base64(const std::vector<uint8_t>& bytes);

} // namespace sim
