#pragma once

#include <string>
#include <string_view>

namespace kerno::cli {

// A JSON string literal, quotes included. Control characters are escaped; other bytes pass
// unchanged, so a name that is UTF-8 stays readable.
std::string JsonString(std::string_view text);

}  // namespace kerno::cli
