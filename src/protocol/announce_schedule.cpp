#include "protocol/announce_schedule.hpp"

#include "protocol/announce_frame.hpp"

namespace kerno {

bool AnnounceSchedule::Switch(bool on, Clock::time_point now) {
  if (on == on_) {
    return false;
  }
  on_ = on;
  next_tick_ = now + kAnnouncePeriod;
  return true;
}

bool AnnounceSchedule::Poll(Clock::time_point now) {
  if (!on_ || now < next_tick_) {
    return false;
  }
  next_tick_ = now + kAnnouncePeriod;
  Fire();
  return true;
}

void AnnounceSchedule::Fire() {
  // A device whose answer already waits in the input would read this frame after that answer,
  // and take it for the image's first bytes: the run reads the answer first.
  if (on_ && channel_.BytesPending() == 0) {
    WriteAnnounceFrame(channel_, image_size_, trace_);
  }
}

}  // namespace kerno
