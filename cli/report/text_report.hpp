#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/outcome/upload_result.hpp"
#include "serial/discovery/port_discovery.hpp"

namespace kerno::cli {

// The uploader's results for a person to read.

// A few lines: the verdict first, then the file, what was sent, what the device reported, the
// pauses, and the effective rate when bytes were streamed.
std::string OutcomeText(const RunOutcome& outcome);

// "PASSED", or "FAILED: " and the reason, a port that could not be opened included.
std::string Headline(const PortUpload& upload);

// "#N", how a device is numbered on its port's line and in the table.
std::string DeviceLabel(unsigned device);

// The summary table: port, the device's number when devices are counted (`numbered`), bytes
// sent, the reported length and CRC-32 ("-" when the device did not report), pauses, result.
// `port_width` is the width of the port column.
std::string TableHeader(std::size_t port_width, bool numbered);
// `device` is the port's count of devices, 0 when devices are not counted.
std::string TableRow(const PortUpload& upload, std::size_t port_width, unsigned device);

// "passed P, failed F, link failures L"
std::string TallyText(const Tally& tally);

// One port a line: the name, then its description, the descriptions lined up in one column.
std::string PortListText(const std::vector<PortInfo>& ports);

}  // namespace kerno::cli
