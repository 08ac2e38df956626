#pragma once

// Another program on the same machine that takes a serial port: what the exclusive open must
// keep out, and the proof that a port was released.

#include <string>

#include "serial/serial_channel.hpp"

namespace kerno::testing {

class OtherProgram {
 public:
  OtherProgram() = default;
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Opens the port and holds it until this object goes; false when the port cannot be had.
  bool Takes(const std::string& port) { return channel_.Open(port) == errNone; }

 private:
  SerialChannel channel_;
};

// True when nobody holds the port: another program can open it exclusively right now.
inline bool PortIsFree(const std::string& port) { return OtherProgram().Takes(port); }

}  // namespace kerno::testing
