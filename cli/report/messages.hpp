#pragma once

#include <string>

#include "image/firmware_image.hpp"
#include "cli/outcome/upload_result.hpp"
#include "serial/channel/link_status.hpp"
#include "serial/open/port_open_failure.hpp"

namespace kerno::cli {

// What the uploader says when a signal ended it: one port, several, or none opened yet.
inline constexpr const char* kInterruptedMessage = "interrupted; the port was released";
inline constexpr const char* kEveryPortReleasedMessage = "interrupted; every port was released";
inline constexpr const char* kInterruptedBeforeOpenMessage = "interrupted before the port was opened";

inline constexpr const char* kNoPortMessage = "no port can be opened now";

// The notice for a device that has not answered the announce frames: "waiting for the device",
// then " on 'PORT'" when `port` is given, " to answer", the image's name, size and CRC-32 when
// `image` is given, and how to stop.
std::string WaitingForDevice(const std::string& port = {}, const FirmwareImage* image = nullptr);

// "cannot open 'PORT': " and why; "the port" in place of the name where the line names it already.
std::string OpenFailureText(const PortOpenFailure& failure, const std::string& port = {});

// A port that is gone, waited for; `why` is why it could not be opened, empty when it opened but
// no device answered.
std::string WaitingForPort(const std::string& why);

// The one-line message for stderr when the run did not end with a verdict of its own (a link
// failure or an interruption); empty otherwise.
std::string OutcomeError(const RunOutcome& outcome);

// Why the link failed: what its status means, what the system said of the call that failed, and
// whether the device had confirmed the image before; empty while the link held.
std::string LinkFailureReason(const RunOutcome& outcome);

// What a link status means for someone at the bench; empty for errNone.
std::string DescribeLinkFailure(LinkStatus port_error);

}  // namespace kerno::cli
