#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kerno::sim {

// How the simulated device behaves. The defaults answer every upload correctly.
struct DeviceBehaviour {
  bool answer_announce = true;                   // false: never answers the announce frame (keeps draining)
  bool xoff_before_xon = true;                   // false: answers the announce frame with XON alone
  bool pauses = true;                            // false: never sends XOFF while receiving
  std::uint32_t pause_every = 4096;              // image bytes between pauses, after the first one (0: no more)
  std::chrono::microseconds pause_length{2000};  // time between an XOFF and its XON
  std::uint32_t baud = 0;                        // > 0: takes bytes no faster than this line rate (10 bits a byte)
  std::int32_t length_error = 0;                 // added to the reported length
  std::uint32_t crc_error = 0;                   // XORed into the reported CRC
  std::uint32_t surplus_bytes = 0;               // bytes (not XON) sent after the closing XON, before the report
  std::chrono::milliseconds report_delay{0};     // wait between the closing XON and the report
  bool send_report = true;                       // false: closing XON bytes, then silence
  std::optional<std::chrono::milliseconds> hang_up_after_report;  // this long after the report, hangs up
  std::optional<std::uint32_t> hang_up_after;                     // after this many image bytes: XOFF, ~100 ms, hang up
  std::optional<std::uint32_t> uploads;  // serves this many uploads, then hangs up at the next frame
  // A receiver that hears nothing for this long in the middle of an image drops it and awaits the
  // next announce frame, as a real one does after a host stopped mid-stream (0: waits for ever).
  std::chrono::milliseconds abandon_after{std::chrono::seconds(2)};
};

// What the device saw, for tests to check. Counts run over the device's lifetime; `image` is the
// last upload's.
//
// A frame that comes after the device has answered can only be told from image bytes at the
// head of the image stream: whole copies of the answered frame that arrive before the first
// image byte are kept out of the image and counted in announce_frames. Those read after the
// answer went out count in frames_after_handshake as well; one read together with the answered
// frame was sent before the host could have seen the answer. A frame later in the stream is
// image to the device, and shows in `image` and the CRC. Images shorter than a frame are taken
// as they come. Frames ignored by a device that never answers are announce_frames only.
struct DeviceLog {
  std::uint32_t announce_frames = 0;         // complete frames received
  std::uint32_t announced_size = 0;          // size carried by the last frame
  std::vector<std::uint8_t> image;           // image bytes received in the last upload
  std::uint32_t uploads_completed = 0;       // uploads that reached the report (sent or withheld)
  std::uint32_t uploads_abandoned = 0;       // images dropped after a silence; `image` keeps the part
  std::uint32_t frames_after_handshake = 0;  // frames that arrived after the device answered
  std::uint32_t xon_received = 0;            // XON bytes from the host outside the image
  bool hung_up = false;
  bool line_lost = false;  // the line itself went away (a gadget taken off its bus): serving ended
};

// A device on the far side of a pseudo-terminal, or of a terminal that exists already. Start()
// opens the pair (StartOn() the terminal) and serves uploads on a thread of its own until Stop()
// or destruction; PortName() is what the host opens (the terminal's own path for StartOn()).
class SimulatedDevice {
 public:
  explicit SimulatedDevice(DeviceBehaviour behaviour = {});
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // Opens the pseudo-terminal and starts serving; throws std::runtime_error when no pair opens.
  // With `register_port`, the port is listed for port discovery while the device runs.
  void Start(bool register_port = false);
  // Serves on the terminal at `path`; throws std::runtime_error when it does not open.
  void StartOn(const std::string& path);
  void Stop();

  const std::string& PortName() const;
  DeviceLog Log() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kerno::sim
