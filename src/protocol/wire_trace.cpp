#include "protocol/wire_trace.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "image/crc32.hpp"

namespace kerno {
namespace {

// A trace is written while the device takes data: a buffer this size keeps the file out of the
// stream's way.
constexpr std::size_t kBufferSize = 64 * 1024;

std::string Hex(const std::uint8_t* bytes, std::uint32_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 3);
  for (std::uint32_t i = 0; i < count; ++i) {
    text += i == 0 ? "" : " ";
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// Seconds with six decimals, as every line's time.
std::string Seconds(std::chrono::steady_clock::duration since_start) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(micros / 1000000),
                static_cast<long long>(micros % 1000000));
  return text;
}

// The system's words on one line, their line breaks and runs of spaces made single spaces: a
// trace has one line per event.
std::string OneLine(const std::string& words) {
  std::string line;
  for (const char c : words) {
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    if (!space) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  if (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

const char* PhaseName(TracePhase phase) {
  switch (phase) {
    case TracePhase::Handshake:
      return "handshake";
    case TracePhase::Stream:
      return "stream";
    case TracePhase::Pause:
      return "pause";
    case TracePhase::Closing:
      return "closing";
    case TracePhase::Report:
      break;
  }
  return "report";
}

}  // namespace

std::unique_ptr<WireTrace> WireTrace::Open(const std::filesystem::path& path, bool append,
                                           const std::vector<KeptFile>& kept, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Looked at before the open: opening a port or a device can itself disturb it.
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    error = "not a regular file";
    return nullptr;
  }
  for (const KeptFile& file : kept) {
    if (fs::exists(status) && fs::equivalent(path, file.path, ec)) {
      error = "that is " + file.what;
      return nullptr;
    }
  }
#ifdef _WIN32
  // The wide name: a narrow one would be read in the ANSI code page, which cannot spell them all.
  // Not truncated before the check below: a device's name (COM3, NUL) can pass the look at the
  // path, and only the opened file tells what it is.
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | (append ? _O_APPEND : 0), _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != FILE_TYPE_DISK) {
    ::_close(fd);
    error = "not a regular file";
    return nullptr;
  }
  std::FILE* file = append || ::_chsize(fd, 0) == 0 ? ::_fdopen(fd, append ? "a" : "w") : nullptr;
  if (file == nullptr) {
    error = std::strerror(errno);
    ::_close(fd);
    return nullptr;
  }
#else
  // Not truncated before the check below: what was opened may not be what was looked at.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0),
                        0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    error = "not a regular file";
    return nullptr;
  }
  std::FILE* file = append || ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, append ? "a" : "w") : nullptr;
  if (file == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
#endif
  return std::make_unique<WireTrace>(file);
}

WireTrace::WireTrace(std::FILE* file) : file_(file) { std::setvbuf(file_, nullptr, _IOFBF, kBufferSize); }

WireTrace::~WireTrace() { Close(); }

std::string WireTrace::Close() {
  if (file_ != nullptr) {
    errno = 0;
    if (std::fclose(std::exchange(file_, nullptr)) != 0) {
      Lose(errno);
    }
  }
  return lost_;
}

void WireTrace::Lose(int error) {
  if (lost_.empty()) {
    lost_ = error != 0 ? std::strerror(error) : "write error";
  }
}

void WireTrace::Start(const std::string& port, std::uint32_t size, std::uint32_t crc,
                      const std::vector<RefusedSetting>& refused) {
  start_ = std::chrono::steady_clock::now();
  // The wall clock once, so that a trace can be matched with the device's own log.
  const std::time_t now = std::time(nullptr);
  char utc[32] = "unknown";
  if (const std::tm* parts = std::gmtime(&now); parts != nullptr) {
    std::strftime(utc, sizeof utc, "%Y-%m-%dT%H:%M:%SZ", parts);
  }
  Line("start port=" + port + " size=" + std::to_string(size) + " crc=" + CrcDisplayForm(crc) + " utc=" + utc);
  for (const RefusedSetting& setting : refused) {
    Line("refused " + setting.call + " " + OneLine(setting.reason));
  }
}

void WireTrace::Announce(const std::uint8_t* frame, std::uint32_t count) { Line("announce " + Hex(frame, count)); }

void WireTrace::Received(TracePhase phase, const std::uint8_t* bytes, std::uint32_t count) {
  if (count != 0) {
    Line(std::string("rx ") + PhaseName(phase) + " " + Hex(bytes, count));
  }
}

void WireTrace::Chunk(std::uint32_t offset, std::uint32_t length, std::uint32_t written) {
  // The one event of an unpaced stream that comes thousands of times a second: no allocation.
  char text[64];
  if (written == length) {
    std::snprintf(text, sizeof text, "chunk offset=%u length=%u", static_cast<unsigned>(offset),
                  static_cast<unsigned>(length));
  } else {
    std::snprintf(text, sizeof text, "chunk offset=%u length=%u written=%u", static_cast<unsigned>(offset),
                  static_cast<unsigned>(length), static_cast<unsigned>(written));
  }
  Line(text);
}

void WireTrace::Echo(std::uint8_t byte) { Line("echo " + Hex(&byte, 1)); }

void WireTrace::Report(std::uint32_t length, std::uint32_t crc) {
  Line("report length=" + std::to_string(length) + " crc=" + CrcDisplayForm(crc));
}

void WireTrace::Verdict(const RunEnd& end, std::optional<std::chrono::steady_clock::time_point> queue_emptied) {
  const kerno::Verdict& verdict = end.verdict;
  // A check is only named when the device reported: without a report the link or a stop ended
  // the run, and the device checked nothing.
  const char* check = verdict.reported && !verdict.checks_passed() ? FailedCheckName(verdict.failed) : "none";
  const std::string length = verdict.reported ? std::to_string(verdict.reported_length) : "none";
  const std::string crc = verdict.reported ? CrcDisplayForm(verdict.reported_crc) : "none";
  // The system's words run to the end of the line, as a refused setting's do.
  const SystemError& system = end.link.system;
  Line(std::string("verdict ") + (end.Passed() ? "passed" : "failed") + " check=" + check +
       " sent=" + std::to_string(verdict.sent) + " length=" + length + " crc=" + crc +
       " pauses=" + std::to_string(verdict.pauses) + " port_error=" + LinkStatusName(end.link.status) +
       (queue_emptied ? " queue_empty=" + Seconds(*queue_emptied - start_) : std::string()) +
       (system.known() ? " system_error=" + std::to_string(system.code) + " " + OneLine(system.text) : std::string()));
  // The verdict ends a run: what the trace holds is on disk even if the program is killed later.
  errno = 0;
  if (std::fflush(file_) != 0) {
    Lose(errno);
  }
}

void WireTrace::Line(std::string_view text) {
  const std::string stamp = Seconds(std::chrono::steady_clock::now() - start_) + " ";
  errno = 0;
  if (std::fwrite(stamp.data(), 1, stamp.size(), file_) != stamp.size() ||
      std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputc('\n', file_) == EOF) {
    Lose(errno);
  }
}

}  // namespace kerno
