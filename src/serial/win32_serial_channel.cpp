#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "serial/serial_channel.hpp"
#include "serial/win32_wide_text.hpp"

namespace kerno {
namespace {

// The record length written before the settings are read; the driver checks it.
constexpr DWORD kDcbLength = 28;
static_assert(sizeof(DCB) == kDcbLength, "the DCB record must keep its 28-byte layout");

// Queue sizes asked of the driver, input and output alike.
constexpr DWORD kQueueSize = 8096;

// The longest a write waits for room in the output queue.
constexpr DWORD kWriteSliceMilliseconds = 10;

// A chunk goes out only while the output queue holds fewer bytes than this, the mark by which a
// terminal driver on Linux reports room: more would reach a device after its XOFF.
constexpr DWORD kRoomBelow = 256;

static_assert(sizeof(PortHandleType) == sizeof(HANDLE), "a HANDLE must fit the port handle field");

HANDLE NativeHandle(PortHandleType handle) { return reinterpret_cast<HANDLE>(handle); }

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length != 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) {
    ::LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(error) : message;
}

// What ClearCommError reports of the line, in words; empty for none.
std::string LineErrorWords(DWORD errors) {
  static constexpr struct {
    DWORD flag;
    const char* words;
  } kLineErrors[] = {{CE_BREAK, "break"},       {CE_FRAME, "framing error"},        {CE_OVERRUN, "overrun"},
                     {CE_RXOVER, "input queue overflow"}, {CE_RXPARITY, "parity error"}, {CE_TXFULL, "output queue full"}};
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
bool LookAtLine(PortHandleType handle, COMSTAT& status, std::uint32_t& line_errors) {
  DWORD errors = 0;
  if (!::ClearCommError(NativeHandle(handle), &errors, &status)) {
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

// Changes exactly the fields the upload depends on and keeps everything else the port reported.
void ConfigureLine(HANDLE port, std::vector<RefusedSetting>& refused) {
  DCB settings{};
  settings.DCBlength = kDcbLength;
  const BOOL read = ::GetCommState(port, &settings);
  Note(read, "GetCommState", refused);
  if (!read) {
    // Unreadable settings: the record written back carries the fields below and zeros.
    settings = DCB{};
    settings.DCBlength = kDcbLength;
  }
  settings.BaudRate = CBR_115200;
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
  Note(::SetCommState(port, &settings), "SetCommState", refused);
}

// Reads return at once with what has arrived. A write returns when the output queue has taken
// it all or after kWriteSliceMilliseconds with what it took, so a device that stops reading
// holds the window that long at most; the run decides when a line that takes nothing has failed.
void SetTimeouts(HANDLE port, std::vector<RefusedSetting>& refused) {
  COMMTIMEOUTS timeouts{};
  Note(::GetCommTimeouts(port, &timeouts), "GetCommTimeouts", refused);
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWriteSliceMilliseconds;
  Note(::SetCommTimeouts(port, &timeouts), "SetCommTimeouts", refused);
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
  const std::wstring path = L"\\\\.\\" + win32::Utf16FromUtf8(name);
  // Exclusive and synchronous: no sharing, no overlapped I/O.
  const HANDLE port = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  handle_ = reinterpret_cast<PortHandleType>(port);
  if (port == INVALID_HANDLE_VALUE) {
    open_failure_ = DescribeOpenError(::GetLastError());
    SetError(errOpen);
    return Error();
  }
  // None of the configuration results decides anything: a port that opens counts as open. What
  // was refused is kept for the trace, where it explains a run that fails later.
  Note(::SetupComm(port, kQueueSize, kQueueSize), "SetupComm", refused_settings_);
  ConfigureLine(port, refused_settings_);
  Note(::SetCommMask(port, EV_RXCHAR), "SetCommMask", refused_settings_);
  SetTimeouts(port, refused_settings_);
  Settle(port, refused_settings_);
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
  if (!::WriteFile(NativeHandle(handle_), buffer, count, &written, nullptr)) {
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
  if (!::ReadFile(NativeHandle(handle_), buffer, count, &got, nullptr)) {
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

void SerialChannel::DiscardOutput() { ::PurgeComm(NativeHandle(handle_), PURGE_TXABORT | PURGE_TXCLEAR); }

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
    if (!LookAtLine(handle_, status, line_errors_) || status.cbInQue != 0 ||
        (room && status.cbOutQue < kRoomBelow)) {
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
