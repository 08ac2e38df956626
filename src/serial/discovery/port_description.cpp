/*
 * Builds the one-line text shown for a port: IdentityDescription joins its non-empty identity
 * fields with ", ", folding the maker into the product title, and PortDisplayText puts the port's
 * name before that description.
 */
#include "serial/discovery/port_discovery.hpp"

namespace kerno {
namespace {

// Empty parts are skipped so no separator is doubled: appending "", "A", then "B" gives "A, B".
void Append(std::string& text, const std::string& part) {
  if (!part.empty()) {
    text += (text.empty() ? "" : ", ") + part;
  }
}

}  // namespace

std::string IdentityDescription(const PortInfo& port) {
  // Many makers repeat their name in the product's.
  std::string title = port.manufacturer;
  // An empty manufacturer is a prefix of any product, so the title is then the product alone.
  // "FTDI" with "FTDI FT232R" gives "FTDI FT232R"; with "FT232R" it gives "FTDI FT232R" too.
  if (port.product.rfind(port.manufacturer, 0) == 0) {
    title = port.product;
  } else if (!port.product.empty()) {
    title += (title.empty() ? "" : " ") + port.product;
  }
  std::string text;
  Append(text, title);
  Append(text, port.serial_number.empty() ? "" : "serial " + port.serial_number);
  Append(text, port.vid.empty() || port.pid.empty() ? "" : "USB " + port.vid + ":" + port.pid);
  Append(text, port.latency_timer.empty() ? "" : "latency timer " + port.latency_timer + " ms");
  Append(text, port.stable_name);
  return text;
}

std::string PortDisplayText(const PortInfo& port) {
  // The separator is added only when a description exists, so an undescribed port shows its bare
  // name.
  return port.description.empty() ? port.name : port.name + " \xE2\x80\x94 " + port.description;
}

}  // namespace kerno
