#pragma once

// One whole upload against a line whose device side is a script of bytes, with the rules every
// run must keep checked on the way. The fuzz target feeds it arbitrary scripts; the tests replay
// the seed corpus and every script that once broke a rule.
//
// The script: two bytes pick the image size (big-endian, modulo 1025); the image is a fixed
// pattern. Every other byte is a command, and every pending-count query of the run takes the next
// one, so any script ends the run: when the commands run out, the line hangs up.
//   0x00-0x3F  n = low 6 bits: the next n script bytes arrive from the device
//   0x40-0x7F  the clock moves on by (low 6 bits) x 200 ms
//   0x80-0xBF  the next script byte arrives (low 6 bits) + 1 times
//   0xC0-0xDF  the next write takes only (low 5 bits) bytes and fails
//   0xE0-0xEF  the user stops the run at its next pump
//   0xF0-0xFF  the line hangs up

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/front_end.hpp"
#include "serial/channel/link_status.hpp"

namespace kerno::fuzz {

struct ScriptedUpload {
  std::uint32_t size = 0;
  Verdict verdict;
  LinkStatus status = errNone;
  bool stopped = false;
  // The rules the run broke, in words; empty when it kept them all.
  std::vector<std::string> violations;
};

ScriptedUpload RunScriptedUpload(std::span<const std::uint8_t> script);

}  // namespace kerno::fuzz
