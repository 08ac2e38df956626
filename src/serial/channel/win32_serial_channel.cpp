#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "serial/channel/line_settings.hpp"
#include "serial/channel/serial_channel.hpp"
#include "serial/open/win32_port_open.hpp"

namespace kerno {
namespace {

// The record length written before the settings are read; the driver checks it.
constexpr DWORD kDcbLength = 28;
static_assert(sizeof(DCB) == kDcbLength, "the DCB record must keep its 28-byte layout");

// Queue sizes asked of the driver, input and output alike; only a request, which the driver may
// round or replace with sizes of its own. Nothing hangs on the figure, which is not a power of
// two and need not be: the run writes only while fewer than kRoomBelow bytes are queued and takes
// all input at every turn, and 8096 bytes are 0.7 s of the line.
constexpr DWORD kQueueSize = 8096;

// The longest a write waits for room in the output queue.
constexpr DWORD kWriteSliceMilliseconds = 10;

// A chunk goes out only while the output queue holds fewer bytes than this, the mark by which a
// terminal driver on Linux reports room: more would reach a device after its XOFF.
constexpr DWORD kRoomBelow = 256;

static_assert(sizeof(PortHandleType) == sizeof(HANDLE), "a HANDLE must fit the port handle field");
// kNoPort reads as INVALID_HANDLE_VALUE, which is also the process's own pseudo-handle: no call
// may be made with it, so every operation asks Usable first, which fails as a call on an invalid
// handle would.

HANDLE NativeHandle(PortHandleType handle) { return reinterpret_cast<HANDLE>(handle); }

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                        reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length != 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) {
    ::LocalFree(text);
  }
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(error) : message;
}

// What ClearCommError reports of the line, in words; empty for none.
std::string LineErrorWords(DWORD errors) {
  static constexpr struct {
    DWORD flag;
    const char* words;
  } kLineErrors[] = {{CE_BREAK, "break"},           {CE_FRAME, "framing error"},
                     {CE_OVERRUN, "overrun"},       {CE_RXOVER, "input queue overflow"},
                     {CE_RXPARITY, "parity error"}, {CE_TXFULL, "output queue full"}};
  std::string words;
  for (const auto& error : kLineErrors) {
    if ((errors & error.flag) != 0) {
      words += words.empty() ? error.words : std::string(", ") + error.words;
    }
  }
  return words;
}

// The failed call's error, with the line errors seen since the port was opened: a break or an
// overrun just before a failure tells what happened to the line.
SystemError CallError(DWORD error, DWORD line_errors) {
  std::string text = SystemMessage(error);
  if (const std::string words = LineErrorWords(line_errors); !words.empty()) {
    text += "; line errors: " + words;
  }
  return {static_cast<std::int64_t>(error), text};
}

// The queues' state by ClearCommError, whose line errors are added to `line_errors`: each call
// clears what it reports, and they may tell the failure that follows.
bool Usable(PortHandleType handle) {
  if (handle == kNoPort) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

bool LookAtLine(PortHandleType handle, COMSTAT& status, std::uint32_t& line_errors) {
  DWORD errors = 0;
  if (!Usable(handle) || !::ClearCommError(NativeHandle(handle), &errors, &status)) {
    return false;
  }
  line_errors |= errors;
  return true;
}

PortOpenFailure DescribeOpenError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return MakeOpenFailure(OpenFailureCause::Missing, "no such port");
    // A port open elsewhere is refused as access denied: ports are never shared.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return MakeOpenFailure(OpenFailureCause::Busy, "the port is in use by another program");
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
      return MakeOpenFailure(OpenFailureCause::NoResponse,
                             "the device does not respond (is there hardware behind this port?)");
    default:
      return MakeOpenFailure(OpenFailureCause::Other, SystemMessage(error));
  }
}

// Keeps a configuration call's failure for the trace; the open goes on regardless.
void Note(BOOL took, const char* call, std::vector<RefusedSetting>& refused) {
  if (!took) {
    refused.push_back({call, SystemMessage(::GetLastError())});
  }
}

// A setting the transfer cannot do without: its refusal fails the open, with the system's words.
bool Required(BOOL took, PortOpenFailure& failure) {
  if (!took) {
    failure = SettingsRefusedFailure(SystemMessage(::GetLastError()));
  }
  return took != 0;
}

// Changes exactly the fields the upload depends on and keeps everything else the port reported.
bool ConfigureLine(HANDLE port, PortOpenFailure& failure) {
  DCB settings{};
  settings.DCBlength = kDcbLength;
  if (!Required(::GetCommState(port, &settings), failure)) {
    return false;
  }
  settings.BaudRate = kLineBaud;
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  settings.fBinary = 1;
  settings.fOutxCtsFlow = 0;
  settings.fOutxDsrFlow = 0;
  settings.fDtrControl = DTR_CONTROL_DISABLE;
  settings.fDsrSensitivity = 0;
  settings.fNull = 0;
  settings.fRtsControl = RTS_CONTROL_DISABLE;
  settings.fAbortOnError = 0;
  // The device's XON and XOFF are data for the transfer. A port that another program left with
  // the driver's own XON/XOFF handling on would swallow them (and the handshake with them), so
  // both directions are switched off here; the other flow-control fields stay as read.
  settings.fOutX = 0;
  settings.fInX = 0;
  return Required(::SetCommState(port, &settings), failure);
}

// Reads return at once with what has arrived. A write returns when the output queue has taken
// it all or after kWriteSliceMilliseconds with what it took, so a device that stops reading
// holds the window that long at most; the run decides when a line that takes nothing has failed.
// Without them a read or a write could wait for the device for ever.
bool SetTimeouts(HANDLE port, PortOpenFailure& failure) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWriteSliceMilliseconds;
  return Required(::SetCommTimeouts(port, &timeouts), failure);
}

// Whatever the device sent before the port was ours is dropped; output is drained, and the
// error state left by an earlier user is cleared between the two rounds.
void Settle(HANDLE port, std::vector<RefusedSetting>& refused) {
  Note(::PurgeComm(port, PURGE_RXCLEAR), "PurgeComm", refused);
  Note(::FlushFileBuffers(port), "FlushFileBuffers", refused);
  DWORD errors = 0;
  COMSTAT status{};
  Note(::ClearCommError(port, &errors, &status), "ClearCommError", refused);
  Note(::PurgeComm(port, PURGE_RXCLEAR), "PurgeComm", refused);
  Note(::FlushFileBuffers(port), "FlushFileBuffers", refused);
}

}  // namespace

LinkStatus SerialChannel::Open(const std::string& name) {
  ClearError();
  open_failure_ = {};
  refused_settings_.clear();
  const HANDLE port = win32::OpenPortExclusive(name);
  if (port == INVALID_HANDLE_VALUE) {
    open_failure_ = DescribeOpenError(::GetLastError());
    SetError(errOpen);
    return Error();
  }
  // The line's frame and the time-outs decide the open; the queue sizes and the settling are
  // the driver's to refuse, and what it refused is kept for the trace.
  Note(::SetupComm(port, kQueueSize, kQueueSize), "SetupComm", refused_settings_);
  if (!ConfigureLine(port, open_failure_) || !SetTimeouts(port, open_failure_)) {
    ::CloseHandle(port);
    SetError(errOpen);
    return Error();
  }
  Settle(port, refused_settings_);
  handle_ = reinterpret_cast<PortHandleType>(port);
  line_errors_ = 0;
  // A COM port's driver is not looked up: every port counts as one that sends at the line rate.
  queues_ahead_ = true;
  return Error();
}

std::uint32_t SerialChannel::BytesPending() {
  COMSTAT status{};
  if (!LookAtLine(handle_, status, line_errors_)) {
    SetError(errStatus, CallError(::GetLastError(), line_errors_));
    return 0;
  }
  return status.cbInQue;
}

ChunkLook SerialChannel::LookBeforeChunk() {
  COMSTAT status{};
  if (!LookAtLine(handle_, status, line_errors_)) {
    SetError(errStatus, CallError(::GetLastError(), line_errors_));
    return {0, false};
  }
  return {status.cbInQue, !queues_ahead_ || status.cbOutQue < kRoomBelow};
}

std::uint32_t SerialChannel::Write(const void* buffer, std::uint32_t count) {
  DWORD written = 0;
  if (!Usable(handle_) || !::WriteFile(NativeHandle(handle_), buffer, count, &written, nullptr)) {
    // A write that ran out of time took what had room; only a refused one fails the line.
    const DWORD error = ::GetLastError();
    if (error != ERROR_TIMEOUT && error != ERROR_SEM_TIMEOUT) {
      SetError(errWrite, CallError(error, line_errors_));
    }
  }
  return written;
}

std::uint32_t SerialChannel::Read(void* buffer, std::uint32_t count) {
  DWORD got = 0;
  if (!Usable(handle_) || !::ReadFile(NativeHandle(handle_), buffer, count, &got, nullptr)) {
    // A failed read that delivered nothing reads as no data.
    SetError(got == 0 ? errNoData : errRead, CallError(::GetLastError(), line_errors_));
  }
  return got;
}

std::optional<std::uint32_t> SerialChannel::OutputQueued() {
  COMSTAT status{};
  if (!LookAtLine(handle_, status, line_errors_)) {
    return std::nullopt;
  }
  return status.cbOutQue;
}

void SerialChannel::DiscardOutput() {
  if (IsOpen()) {
    ::PurgeComm(NativeHandle(handle_), PURGE_TXABORT | PURGE_TXCLEAR);
  }
}

void SerialChannel::WaitForLine(bool room, std::chrono::steady_clock::time_point until) {
  if (handle_ == kNoPort) {
    std::this_thread::sleep_until(until);
    return;
  }
  // The handle is synchronous, and a WaitCommEvent on it cannot be bounded or given up: it would
  // hold this thread until a byte came. So the queues are looked at between 1 ms sleeps. A
  // failing query ends the wait so that the caller's next operation reports it at once.
  for (;;) {
    COMSTAT status{};
    if (!LookAtLine(handle_, status, line_errors_) || status.cbInQue != 0 || (room && status.cbOutQue < kRoomBelow)) {
      return;
    }
    if (std::chrono::steady_clock::now() >= until) {
      return;
    }
    ::Sleep(1);
  }
}

void SerialChannel::Close() {
  if (handle_ == kNoPort) {
    return;
  }
  const HANDLE port = NativeHandle(handle_);
  handle_ = kNoPort;
  ::CloseHandle(port);
}

}  // namespace kerno
