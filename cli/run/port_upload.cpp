#include "cli/run/port_upload.hpp"

#include <optional>

#include "cli/run/console_front_end.hpp"
#include "cli/signals/interrupt.hpp"
#include "cli/run/paced_channel.hpp"
#include "cli/run/pacing_need.hpp"
#include "protocol/firmware_transfer.hpp"

namespace kerno::cli {

PortUpload UploadOnPort(const std::string& port, const FirmwareImage& image, std::size_t guard_slot,
                        ProgressDisplay* progress, std::function<void()> device_silent, WireTrace* trace, bool pace) {
  PortUpload upload;
  upload.port = port;
  SerialChannel channel;
  {
    const auto held = HoldOffEndingSignal();
    if (channel.Open(port) != errNone) {
      upload.open_failure = channel.OpenFailureDetails();
      return upload;
    }
    GuardPort(guard_slot, channel.Handle());
  }
  ConsoleFrontEnd front_end(channel, image.size(), Interrupted, progress, std::move(device_silent));
  if (trace != nullptr) {
    trace->Start(port, image.size(), image.crc, channel.RefusedSettings());
  }
  std::optional<PacedChannel> paced;
  if (pace && PacingHelps(port)) {
    paced.emplace(channel, kPacedBytesPerSecond, kPaceAllowance);
    front_end.PaceBy(&*paced);
  }
  ByteChannel& line = paced ? static_cast<ByteChannel&>(*paced) : channel;
  const Verdict verdict = SendFirmware(line, front_end, image.data(), image.size(), image.crc, trace).verdict;
  // Unguarded first: a descriptor closed here may be handed to another port's open at once.
  {
    const auto held = HoldOffEndingSignal();
    GuardPort(guard_slot, kNoPort);
  }
  channel.Close();
  // The run's own codes (a held-up write, a silent device) are on the line it used; a stop is
  // on the port.
  const LinkFailure& link = line.Error() != errNone ? line.Failure() : channel.Failure();
  upload.outcome = {verdict,     image.size(),        image.crc,
                    link,        front_end.stopped(), front_end.stream_time().count(),
                    "",          image.format,        image.base_address,
                    image.filled};
  upload.device_answered = front_end.device_answered();
  return upload;
}

}  // namespace kerno::cli
