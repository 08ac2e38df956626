#pragma once

#include <string>
#include <string_view>

namespace kerno::cli {

// A JSON string literal, quotes included. Control characters are escaped and each byte that is
// not part of well-formed UTF-8 becomes U+FFFD; the rest passes unchanged, so a name that is
// UTF-8 stays readable.
std::string JsonString(std::string_view text);

// The members every JSON object of the uploader ends with: "error" (the one-line message, or
// null), "exit_code" and its "meaning". No braces.
std::string ExitMembers(int exit_code, const std::string& error);

// The whole output of a run that ended before a result existed: one object on one line.
std::string ErrorJson(int exit_code, const std::string& error);

}  // namespace kerno::cli
