/*
 * Renders the discovered ports for --list, as column-aligned text or as one JSON array.
 */
#include "port_list_output.hpp"

#include <algorithm>

#include "console_output.hpp"
#include "json_text.hpp"

namespace kerno::cli {
namespace {

std::string JsonStringOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

}  // namespace

std::string PortListText(const std::vector<PortInfo>& ports) {
  std::size_t width = 0;
  for (const auto& port : ports) {
    // Widths are measured after escaping, so the column lines up on screen. E.g. names of 5 and 7
    // characters give width 7, and the shorter one gets 4 spaces before its description.
    width = std::max(width, Printable(port.name).size());
  }
  std::string text;
  for (const auto& port : ports) {
    // A USB adapter's strings are whatever its maker burnt in, escape bytes included.
    const std::string name = Printable(port.name);
    text += name;
    if (!port.description.empty()) {
      text += std::string(width - name.size() + 2, ' ') + Printable(port.description);
    }
    text += "\n";
  }
  return text;
}

std::string PortListJson(const std::vector<PortInfo>& ports) {
  std::string json = "[";
  for (const auto& port : ports) {
    // A comma precedes each object once the text is longer than "[". Name and description are
    // always strings; the other fields are null when empty.
    json += std::string(json.size() > 1 ? "," : "") + "{\"name\":" + JsonString(port.name) +
            ",\"description\":" + JsonString(port.description) + ",\"driver\":" + JsonStringOrNull(port.driver) +
            ",\"manufacturer\":" + JsonStringOrNull(port.manufacturer) +
            ",\"product\":" + JsonStringOrNull(port.product) +
            ",\"serial_number\":" + JsonStringOrNull(port.serial_number) +
            ",\"vid\":" + JsonStringOrNull(port.vid) + ",\"pid\":" + JsonStringOrNull(port.pid) +
            ",\"by_id\":" + JsonStringOrNull(port.stable_name) + "}";
  }
  return json + "]\n";
}

}  // namespace kerno::cli
