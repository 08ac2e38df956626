#pragma once

// A log of what went over the wire during a run, for whoever has to find out later why an upload
// failed: one line per event, seconds since the run began first, then the event and its fields.
// Bytes are upper-case hexadecimal separated by spaces. The lines and their fields are described
// in the README ("Wire trace").

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/run_end.hpp"
#include "serial/channel/link_status.hpp"
#include "serial/channel/refused_setting.hpp"

namespace kerno {

enum class TracePhase { Handshake, Stream, Pause, Closing, Report };

class WireTrace {
 public:
  // A file the trace must never be written over, and what it is ("the firmware file").
  struct KeptFile {
    std::filesystem::path path;
    std::string what;
  };

  // Opens `path`, created or replaced (or appended to), for a trace. Only a regular file is
  // taken, and none of `kept`: a trace written into the firmware file, the port, a FIFO or a
  // device would destroy data, block or vanish. Null when refused or not opened, with `error`
  // saying why.
  static std::unique_ptr<WireTrace> Open(const std::filesystem::path& path, bool append,
                                         const std::vector<KeptFile>& kept, std::string& error);

  explicit WireTrace(std::FILE* file);
  ~WireTrace();
  WireTrace(const WireTrace&) = delete;
  WireTrace& operator=(const WireTrace&) = delete;

  // `refused`: what the driver refused while the port was opened, a line each after the start,
  // where a later failure of the run can be read against them.
  void Start(const std::string& port, std::uint32_t size, std::uint32_t crc,
             const std::vector<RefusedSetting>& refused);
  void Announce(const std::uint8_t* frame, std::uint32_t count);
  void Received(TracePhase phase, const std::uint8_t* bytes, std::uint32_t count);
  // `written` is what the port took of the chunk's `length` bytes.
  void Chunk(std::uint32_t offset, std::uint32_t length, std::uint32_t written);
  void Echo(std::uint8_t byte);
  void Report(std::uint32_t length, std::uint32_t crc);
  // `queue_emptied`: when the driver's output queue ran empty after the image, where it says.
  void Verdict(const RunEnd& end, std::optional<std::chrono::steady_clock::time_point> queue_emptied = std::nullopt);

  // Writes out what is buffered and closes the file. Empty when every line reached it; else why
  // the trace is lost (a full disk, a file that takes no writes).
  std::string Close();

 private:
  void Line(std::string_view text);

  void Lose(int error);

  std::FILE* file_;
  std::string lost_;  // why the first line that did not reach the file failed
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kerno
