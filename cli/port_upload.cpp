/*
 * Runs one upload on one port and records how it came out. The port is opened, its handle guarded
 * for the signal handler, the image streamed through the console front end, and the port unguarded
 * and closed. The exit code and the missing-port check then read the recorded open failure and
 * outcome.
 */
#include "port_upload.hpp"

#include "console_front_end.hpp"
#include "exit_codes.hpp"
#include "interrupt.hpp"
#include "protocol/firmware_transfer.hpp"

namespace kerno::cli {

bool PortUpload::port_missing() const { return open_failure.cause == OpenFailureCause::Missing; }

int PortUpload::exit_code() const { return opened() ? OutcomeExitCode(outcome) : kExitLinkFailure; }

PortUpload UploadOnPort(const std::string& port, const FirmwareImage& image, std::size_t guard_slot,
                        ProgressDisplay* progress, std::function<void()> device_silent, WireTrace* trace) {
  PortUpload upload;
  upload.port = port;
  SerialChannel channel;
  // A port that cannot be opened returns at once with the failure's details and a default outcome;
  // nothing is guarded.
  if (channel.Open(port) != errNone) {
    upload.open_failure = channel.OpenFailureDetails();
    return upload;
  }
  GuardPort(guard_slot, channel.Handle());
  ConsoleFrontEnd front_end(channel, image.size(), Interrupted, progress, std::move(device_silent));
  if (trace != nullptr) {
    trace->Start(port, image.size(), image.crc);
    front_end.TraceTo(trace);
  }
  const Verdict verdict = SendFirmware(channel, front_end, image.data(), image.size(), image.crc);
  // Unguarded first: a descriptor closed here may be handed to another port's open at once.
  GuardPort(guard_slot, kNoPort);
  channel.Close();
  // Filled after Close, and it records whether the front end was stopped by a stop request.
  upload.outcome = {verdict,   image.size(), image.crc, channel.Error(), front_end.stopped(),
                    front_end.stream_time().count(), ""};
  upload.device_answered = front_end.device_answered();
  return upload;
}

}  // namespace kerno::cli
