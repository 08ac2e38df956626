#pragma once

#include <chrono>
#include <cstdint>

#include "protocol/front_end.hpp"
#include "serial/serial_channel.hpp"

namespace kerno {

// How long the input must stay unchanged after the closing XON bytes before the last seven
// bytes are taken as the device's report.
inline constexpr std::chrono::milliseconds kQuietPeriod{400};

// How long a report that is not yet whole is awaited once the input has gone quiet.
inline constexpr std::chrono::seconds kReportWait{2};

// One upload over an open port: announce, handshake, stream under XON/XOFF, count the closing
// XON bytes, let the input settle, read the 7-byte report and decide. It reads `data` until it
// returns; it neither opens nor closes the port. Every loop ends as soon as the channel's code
// is not errNone, so the owner stops a run by closing the port and setting a code (errClosing)
// from within ProcessMessages. The verdict is shown through the front end and returned.
Verdict SendFirmware(SerialChannel& channel, TransferFrontEnd& front_end, const std::uint8_t* data,
                     std::uint32_t size, std::uint32_t firmware_crc);

}  // namespace kerno
