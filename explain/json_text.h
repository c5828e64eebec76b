// JSON text for the programs' reports and traces: strings, and numbers in the shortest form that
// reads back as the same value (as the templates file writes its numbers).
#pragma once

#include <string>
#include <string_view>

namespace programs {

// text as a JSON string, quotes included: '"' and '\' escaped, control characters as \n, \t,
// \u001b..., and each byte that is not part of valid UTF-8 as \ufffd.
std::string json_string(std::string_view text);

// The shortest text that reads back as the same float, or double; null for a NaN or an infinity.
std::string json_float(float value);
std::string json_double(double value);

}  // namespace programs
