#pragma once

#include "protocol/verdict.hpp"
#include "serial/channel/link_status.hpp"

namespace kerno {

// How a run ended, as two facts kept apart: what the device's checks found, and how the link
// ended. A device may confirm the image and hang up a moment later; then the first holds and the
// second does not. Each front end words its outcome from both: the window's left circle follows
// the checks (Verdict::result) and its box tells a failed link, confirmed image or not; the
// uploader and the wire trace pass a run only when both hold.
struct RunEnd {
  Verdict verdict;
  LinkFailure link;

  // The device reported, and its report passed every check: it holds the image that was sent.
  bool DeviceConfirmed() const { return verdict.reported && verdict.checks_passed(); }
  // No failure and no stop until the run was over.
  bool LinkHeld() const { return link.status == errNone; }
  // The device confirmed the image and the link held to the end.
  bool Passed() const { return DeviceConfirmed() && LinkHeld(); }
};

}  // namespace kerno
