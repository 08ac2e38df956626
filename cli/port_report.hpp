#pragma once

#include <cstddef>
#include <string>

#include "port_upload.hpp"

namespace kerno::cli {

// How the uploads of a run with several ports, or of device after device, came out so far.
// Interrupted uploads are not counted: no device was finished.
struct Tally {
  unsigned passed = 0;
  unsigned failed = 0;         // the device's report does not match
  unsigned link_failures = 0;  // the link failed, or the port could not be opened

  void Count(const PortUpload& upload);
};

// "#N", how a device is numbered on its port's line and in the table.
std::string DeviceLabel(unsigned device);

// "PASSED", or "FAILED: " and the reason, a port that could not be opened included.
std::string UploadHeadline(const PortUpload& upload);

// The summary table: port, the device's number when devices are counted (`numbered`), bytes
// sent, the reported length and CRC-32 ("-" when the device did not report), pauses, result.
// `port_width` is the width of the port column.
std::string TableHeader(std::size_t port_width, bool numbered);
// `device` is the port's count of devices, 0 when devices are not counted.
std::string TableRow(const PortUpload& upload, std::size_t port_width, unsigned device);

// One JSON object on one line: "port", then "device" and "tally" (the running counts) when
// `device` is not 0, then the members of the single-port object, or for a port that could not
// be opened "error", "exit_code" and "meaning" alone.
std::string PortJson(const PortUpload& upload, unsigned device, const Tally& tally);

// "passed P, failed F, link failures L"
std::string TallyText(const Tally& tally);

}  // namespace kerno::cli
