#pragma once

#include <string>
#include <string_view>

namespace kerno::cli {

// A JSON string literal, quotes included. Control characters are escaped and each byte that is
// not part of well-formed UTF-8 becomes U+FFFD; the rest passes unchanged, so a name that is
// UTF-8 stays readable.
std::string JsonString(std::string_view text);

}  // namespace kerno::cli
