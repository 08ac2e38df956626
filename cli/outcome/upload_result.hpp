#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/image_format.hpp"
#include "protocol/run_end.hpp"
#include "serial/channel/link_status.hpp"
#include "serial/open/port_open_failure.hpp"

namespace kerno::cli {

// Everything a run's outcome is printed from.
struct RunOutcome {
  Verdict verdict;
  std::uint32_t file_size = 0;
  std::uint32_t file_crc = 0;
  LinkFailure link;
  bool interrupted = false;               // a signal stopped the run
  double stream_seconds = 0;              // the host's streaming time: from the handshake XON to the last write
  std::string warning;                    // what went wrong beside the upload (a lost trace); empty for nothing
  ImageFormat format = ImageFormat::Raw;  // how the image came from the file
  std::uint32_t base_address = 0;         // of a built image: the address of its first byte
  std::uint32_t filled = 0;               // of a built image: the bytes of its gaps

  RunEnd End() const { return {verdict, link}; }
};

// The effective rate of the stream: the bytes sent over the streaming time; 0 when nothing was
// streamed.
double BytesPerSecond(const RunOutcome& outcome);

// The exit code: interrupted, else a link failure, else the verdict.
int OutcomeExitCode(const RunOutcome& outcome);

// What one upload on one port came to.
struct PortUpload {
  std::string port;
  PortOpenFailure open_failure;  // why the port could not be opened; no text when it was
  RunOutcome outcome;            // the run's outcome, when the port was opened
  bool device_answered = false;  // a device answered the announce frames

  bool opened() const { return open_failure.text.empty(); }
  // The port is not there (an adapter that was unplugged), as opposed to one that refuses.
  bool port_missing() const;
  // The exit code this upload alone would end the program with.
  int exit_code() const;
};

// How many ports one run flashes at most: each has a thread of its own, and a slot of its own in
// which it is guarded against an ending signal.
inline constexpr std::size_t kMostPorts = 64;

// How the uploads of a run with several ports, or of device after device, came out so far.
// Interrupted uploads are not counted: no device was finished.
struct Tally {
  unsigned passed = 0;
  unsigned failed = 0;         // the device's report does not match
  unsigned link_failures = 0;  // the link failed, or the port could not be opened

  void Count(const PortUpload& upload);
};

}  // namespace kerno::cli
