#pragma once

#include <chrono>
#include <cstdint>

#include "protocol/front_end.hpp"
#include "protocol/run_end.hpp"
#include "serial/channel/byte_channel.hpp"

namespace kerno {

class WireTrace;

// How long the input must stay quiet, with a whole report in hand, before the last seven bytes
// that arrived are taken as the device's report.
inline constexpr std::chrono::milliseconds kQuietPeriod{400};

// Once the image is out the device must show life: a line on which no byte at all arrives for
// this long, while the closing XON bytes are counted or the report is awaited, fails the run with
// errNoData. The handshake has no such bound: a device may be switched on long after Start.
inline constexpr std::chrono::seconds kDeviceSilenceLimit{10};

// A line whose output queue takes no byte for this long has failed: errWrite. The device has
// stopped reading, or the line is held up for good.
inline constexpr std::chrono::seconds kWriteStallLimit{1};

// How long the first chunk waits for the pause a device sends right behind the XON that ends the
// handshake. A line that delivers bytes one at a time (an emulated UART on a pseudo-terminal)
// brings that XOFF some hundred microseconds after the XON, when an image of one chunk would be
// gone already and the run would fail for want of a pause.
inline constexpr std::chrono::milliseconds kFirstPauseGrace{20};

// One upload over an open port: announce, handshake, stream under XON/XOFF, count the closing
// XON bytes, let the input settle, read the 7-byte report and decide. It reads `data` until it
// returns; it neither opens nor closes the port. Every loop ends as soon as the channel's code
// is not errNone, so the owner stops a run by closing the port and setting a code (errClosing)
// from within ProcessMessages. Nothing goes to the port once the code is set, and the sent count
// is what the port took. The verdict is shown through the front end and returned with the link's
// failure as it stood at the end. What goes over the wire, announce frames included, is logged
// to `trace` when there is one.
RunEnd SendFirmware(ByteChannel& channel, TransferFrontEnd& front_end, const std::uint8_t* data, std::uint32_t size,
                    std::uint32_t firmware_crc, WireTrace* trace = nullptr);

}  // namespace kerno
