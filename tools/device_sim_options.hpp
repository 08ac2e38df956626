/*
 * Declares the simulator's options and their parser. ParseSimOptions fills SimOptions, whose
 * behaviour part configures the device while its other fields steer the program around it;
 * ParsedSimOptions carries either the options or the reason they could not be had.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/simulated_device.hpp"

namespace kerno::sim {

// More surplus than any device would send, and still a buffer that fits in memory at once.
inline constexpr std::uint32_t kMostSurplusBytes = 1U << 20;

// The parser only records help and version here; every other default comes from DeviceBehaviour's
// own initialisers.
struct SimOptions {
  DeviceBehaviour behaviour;
  // Set by --once; the parser refuses it together with tty.
  bool once = false;
  std::optional<std::string> tty;  // serve on this terminal instead of a new pseudo-terminal
  bool help = false;
  bool version = false;
};

// The defaults and the limit named here must match the code: 4096, 2000 and 2 are
// DeviceBehaviour's initialisers for pause_every, pause_length and abandon_after, and 1048576 is
// kMostSurplusBytes, which the --surplus setting enforces.
inline constexpr const char* kSimUsage =
    "usage: kerno-device-sim [OPTIONS]\n"
    "\n"
    "Plays a device that takes firmware uploads, on a pseudo-terminal. Prints the port's name\n"
    "alone on the first line, lists the port for port discovery while it runs, and serves uploads\n"
    "until interrupted (SIGINT, SIGTERM, SIGHUP), or until a --tty line hangs up. One line on\n"
    "stderr per upload.\n"
    "\n"
    "  --baud N              take bytes no faster than a line of N baud carries them (0: at once)\n"
    "  --pause-every N       image bytes between pauses, after the one behind the handshake (4096)\n"
    "  --pause-us N          length of a pause, XOFF to XON, in microseconds (2000)\n"
    "  --never-answer        never answer the announce frame\n"
    "  --xon-without-xoff    answer the announce frame with XON alone\n"
    "  --never-pause         send no XOFF while receiving\n"
    "  --length-error N      add N (may be negative) to the reported length\n"
    "  --crc-error HEX       XOR HEX into the reported CRC-32\n"
    "  --surplus N           send N bytes of 0x5A between the closing XON bytes and the report\n"
    "                        (at most 1048576)\n"
    "  --report-delay-ms N   wait N ms between the closing XON bytes and the report\n"
    "  --no-report           send the closing XON bytes, then nothing\n"
    "  --hang-up-after N     after N image bytes (0: right after the handshake): XOFF, then hang up\n"
    "  --uploads N           serve N uploads, then hang up when the next one is announced\n"
    "  --abandon-after S     drop an image after S seconds without a byte from the host, and await\n"
    "                        the next announce frame (2; 0: wait for ever)\n"
    "  --once                exit once one upload is done and the host has let go of the port\n"
    "  --tty PATH            serve on the terminal PATH (a USB gadget's serial port, say) instead\n"
    "                        of a new pseudo-terminal; not listed for port discovery, no --once\n"
    "  --help                print this text\n"
    "  --version             print the program's version\n"
    "\n"
    "exit codes: 0 stopped or done, 1 no pseudo-terminal or the --tty terminal did not open, 64 usage\n";

// The options, or a one-line reason why the command line is not usable.
struct ParsedSimOptions {
  // Empty exactly when parsing failed, and then error holds the reason.
  std::optional<SimOptions> options;
  std::string error;
};

// arguments leaves out the program name; main passes argv from its second entry on.
ParsedSimOptions ParseSimOptions(const std::vector<std::string>& arguments);

}  // namespace kerno::sim
