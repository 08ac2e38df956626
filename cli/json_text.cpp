/*
 * Builds the JSON text of the uploader's output: escaped string literals, and the error, exit code
 * and meaning members that close each object or make up a whole error object.
 */
#include "json_text.hpp"

#include <cstdio>

#include "exit_codes.hpp"

namespace kerno::cli {

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}

// Built by appending: a literal prepended to a temporary trips a false overlap warning of GCC 12.
std::string ExitMembers(int exit_code, const std::string& error) {
  std::string members = "\"error\":";
  // An empty message is written as null, not as an empty string.
  members += error.empty() ? std::string("null") : JsonString(error);
  members += ",\"exit_code\":" + std::to_string(exit_code);
  members += ",\"meaning\":" + JsonString(ExitCodeMeaning(exit_code));
  return members;
}

std::string ErrorJson(int exit_code, const std::string& error) {
  std::string json = "{";
  json += ExitMembers(exit_code, error);
  return json + "}\n";
}

}  // namespace kerno::cli
