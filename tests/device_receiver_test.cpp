// The device's receiver (device/, plain C) against the uploader's engine, over a line modelled in
// memory on a clock of the test's own: whole uploads, with the faults of a device's line and of
// its store.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "image/crc32.hpp"
#include "kerno_receiver.h"
#include "protocol/firmware_transfer.hpp"
#include "protocol/wire_format.hpp"
#include "serial/channel/byte_channel.hpp"

namespace kerno {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// How the device and its line are built; the defaults are a RAM device on a plain UART line.
struct Device {
  std::uint32_t ring_size = 1024;
  std::uint32_t high_water = 768;
  std::uint32_t low_water = 256;
  std::uint32_t block_size = 256;
  bool slow_store = false;
  std::chrono::milliseconds store_time{0};  // how long a store keeps the device from its line
  std::uint32_t capacity = 1 << 20;         // bytes the store takes; beyond them it refuses
  std::uint32_t give_up_ms = 1000;
  // The line: bytes the device's UART takes per millisecond (115200 baud: 11.5), what the host's
  // driver holds before a write takes nothing, and the time between two bytes that the device
  // sends back to back (an emulated UART on a pseudo-terminal delivers them one at a time).
  std::uint32_t bytes_per_ms = 12;
  std::uint32_t host_queue = 4096;
  std::chrono::microseconds byte_gap{0};
  // The line drops what the device sends before this (a pseudo-terminal no host has opened yet).
  std::chrono::milliseconds deaf_until{0};
  // A real wire: bytes arrive whether the device reads or not, into a UART FIFO of 6 bytes while
  // a store keeps it away, and are lost beyond. An emulator's line instead waits for the device.
  bool real_wire = false;
};

// Both ends of the line and the clock: the engine's channel and front end on one side, the
// receiver and its store on the other. Time moves only when the engine idles.
class ModelledDeviceLine final : public ByteChannel, public TransferFrontEnd {
 public:
  explicit ModelledDeviceLine(const Device& device)
      : device_(device), ring_(device.ring_size), block_(device.block_size) {
    config_.context = this;
    config_.send_byte = [](void* self, std::uint8_t byte) { static_cast<ModelledDeviceLine*>(self)->FromDevice(byte); };
    config_.store = [](void* self, std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
      return static_cast<ModelledDeviceLine*>(self)->Store(offset, bytes, count);
    };
    config_.finished = [](void* self, const kerno_upload* upload) {
      static_cast<ModelledDeviceLine*>(self)->uploads.push_back(*upload);
    };
    config_.ring = ring_.data();
    config_.ring_size = device.ring_size;
    config_.high_water = device.high_water;
    config_.low_water = device.low_water;
    config_.block = block_.data();
    config_.block_size = device.block_size;
    config_.slow_store = device.slow_store ? 1 : 0;
    config_.settle_ms = 5;
    config_.opening_pause_ms = 2;
    config_.give_up_ms = device.give_up_ms;
    kerno_receiver_init(&receiver_, &config_);
  }

  // One upload from the engine, as a window or kerno-flash runs it. `stop_after` stops it once
  // that many bytes have gone out, as a user does.
  Verdict Upload(const Bytes& image, std::optional<std::uint32_t> stop_after = std::nullopt) {
    ClearError();
    stop_after_ = stop_after;
    sent_ = 0;
    const auto size = static_cast<std::uint32_t>(image.size());
    return SendFirmware(*this, *this, image.data(), size, CalcCRC32(image.data(), size)).verdict;
  }

  // Lets the device run alone for a while, as between two uploads.
  void Pass(std::chrono::milliseconds time) { RunDeviceUntil(now_ + time); }

  // ByteChannel
  std::uint32_t BytesPending() override {
    std::uint32_t count = 0;
    for (const auto& [at, byte] : to_host_) {
      if (at > now_) {
        break;
      }
      ++count;
    }
    return count;
  }
  std::uint32_t Write(const void* buffer, std::uint32_t count) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const std::uint32_t taken = std::min<std::uint32_t>(count, device_.host_queue -
                                                                   static_cast<std::uint32_t>(to_device_.size()));
    to_device_.insert(to_device_.end(), bytes, bytes + taken);
    sent_ += taken;
    return taken;
  }
  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t got = 0;
    while (got < count && !to_host_.empty() && to_host_.front().first <= now_) {
      bytes[got++] = to_host_.front().second;
      to_host_.pop_front();
    }
    return got;
  }

  // TransferFrontEnd
  // The user's stop, or the test's bound on a run that would otherwise wait for ever.
  void ProcessMessages() override {
    const bool stop = stop_after_ && sent_ >= *stop_after_;
    if ((stop || now_ - start_ > kLongestRun) && Error() == errNone) {
      SetError(errClosing);
      to_device_.clear();
    }
  }
  // Time moves to the next thing that happens: the device's next turn, the next byte reaching
  // the host, or the engine's own deadline.
  void Idle(const LineWait& wait) override {
    auto until = std::min(wait.until, next_turn_);
    for (const auto& [at, byte] : to_host_) {
      if (at > now_) {
        until = std::min(until, at);
        break;
      }
    }
    RunDeviceUntil(std::max(until, now_ + 1us));
  }
  void DeviceAnswered() override {}
  void StepProgress(std::uint32_t, std::uint32_t) override {}
  void ShowVerdict(const Verdict&) override {}
  Clock::time_point Now() override { return now_; }

  std::vector<kerno_upload> uploads;  // as the receiver told its firmware
  Bytes stored;                       // the device's memory
  std::uint32_t stores = 0;
  std::uint32_t lost_on_the_wire = 0;
  std::uint32_t lost_in_the_ring() const { return kerno_receiver_lost(&receiver_); }

 private:
  void FromDevice(std::uint8_t byte) {
    const auto at = to_host_.empty() ? now_ : std::max(now_, to_host_.back().first + device_.byte_gap);
    if (now_ - start_ >= device_.deaf_until) {
      to_host_.emplace_back(at, byte);
    }
  }

  int Store(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t count) {
    ++stores;
    if (offset + count > device_.capacity) {
      return 1;
    }
    if (stored.size() < offset + count) {
      stored.resize(offset + count);
    }
    std::copy(bytes, bytes + count, stored.begin() + offset);
    StayAway(device_.store_time);
    return 0;
  }

  // A store keeps the device from its line: on a real wire the bytes meanwhile go into the UART's
  // FIFO and beyond it are lost; an emulator's line holds them. Time passes inside the store, so
  // what the receiver sends after it goes out that much later.
  void StayAway(Clock::duration time) {
    for (auto passed = Clock::duration{}; passed < time; passed += 1ms) {
      for (std::uint32_t i = 0; device_.real_wire && i < device_.bytes_per_ms && !to_device_.empty(); ++i) {
        if (uart_fifo_.size() < kUartFifo) {
          uart_fifo_.push_back(to_device_.front());
        } else {
          ++lost_on_the_wire;
        }
        to_device_.pop_front();
      }
    }
    now_ += time;
    next_turn_ = std::max(next_turn_, now_ + 1ms);
  }

  // The device's main loop, a turn per millisecond: what its UART took, then the receiver.
  void RunDeviceUntil(Clock::time_point until) {
    while (next_turn_ <= until) {
      now_ = next_turn_;
      next_turn_ += 1ms;
      for (; !uart_fifo_.empty(); uart_fifo_.pop_front()) {
        kerno_receiver_put(&receiver_, uart_fifo_.front());
      }
      std::uint32_t carried = 0;
      // An emulator's line waits for room in the ring; a real wire does not.
      while (carried < device_.bytes_per_ms && !to_device_.empty() &&
             (device_.real_wire || kerno_receiver_room(&receiver_) != 0)) {
        kerno_receiver_put(&receiver_, to_device_.front());
        to_device_.pop_front();
        ++carried;
      }
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_).count();
      kerno_receiver_poll(&receiver_, static_cast<std::uint32_t>(ms));
    }
    now_ = std::max(now_, until);
  }

  static constexpr std::size_t kUartFifo = 6;
  static constexpr auto kLongestRun = 10min;

  const Device device_;
  std::deque<std::uint8_t> uart_fifo_;
  std::vector<std::uint8_t> ring_;
  std::vector<std::uint8_t> block_;
  kerno_receiver_config config_{};
  kerno_receiver receiver_{};
  // Any start will do; the receiver sees milliseconds from it, which wrap like a device's.
  const Clock::time_point start_ = Clock::time_point{} + 1h;
  Clock::time_point now_ = start_;
  Clock::time_point next_turn_ = start_;
  std::deque<std::uint8_t> to_device_;
  std::deque<std::pair<Clock::time_point, std::uint8_t>> to_host_;
  std::optional<std::uint32_t> stop_after_;
  std::uint32_t sent_ = 0;
};

Bytes Pattern(std::uint32_t size) {
  Bytes bytes(size);
  std::uint32_t state = 0x2468ACE1U;
  for (auto& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

Device Flash() {
  Device device;
  device.ring_size = 4096;
  device.high_water = 3072;
  device.low_water = 1024;
  device.block_size = 1024;
  device.slow_store = true;
  device.store_time = 25ms;
  return device;
}

struct Case {
  const char* name;
  Device device;
  std::uint32_t size;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class ReceiverUpload : public ::testing::TestWithParam<Case> {};

// The image arrives whole, the host's verdict passes, and the receiver tells its firmware so.
TEST_P(ReceiverUpload, PassesAndStoresTheImageUnchanged) {
  const Case& c = GetParam();
  ModelledDeviceLine line(c.device);
  const Bytes image = Pattern(c.size);
  const Verdict verdict = line.Upload(image);

  EXPECT_TRUE(verdict.checks_passed()) << "failed check " << static_cast<int>(verdict.failed);
  EXPECT_EQ(verdict.reported_length, c.size);
  EXPECT_EQ(line.Error(), errNone);
  ASSERT_EQ(line.uploads.size(), 1U);
  EXPECT_EQ(line.uploads[0].outcome, KERNO_UPLOAD_MATCHED);
  EXPECT_EQ(line.uploads[0].stored, c.size);
  EXPECT_EQ(line.stored, image);
}

Device With(Device device, const std::function<void(Device&)>& change) {
  change(device);
  return device;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReceiverUpload,
                         ::testing::Values(Case{"ram_one_byte", {}, 1}, Case{"ram_one_chunk", {}, 64},
                                           Case{"ram_chunk_and_a_byte", {}, 65}, Case{"ram_one_block_exactly", {}, 256},
                                           Case{"ram_50_kib", {}, 50 * 1024}, Case{"flash_one_byte", Flash(), 1},
                                           Case{"flash_page_and_a_byte", Flash(), 1025},
                                           Case{"flash_50_kib", Flash(), 50 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Lines, ReceiverUpload,
    ::testing::Values(
        // An emulated UART on a pseudo-terminal: the opening pause comes after the handshake's XON.
        Case{"bytes_one_at_a_time", With({}, [](Device& d) { d.byte_gap = 300us; }), 1},
        Case{"flash_bytes_one_at_a_time", With(Flash(), [](Device& d) { d.byte_gap = 300us; }), 5000},
        // The first answers are lost: the frames that follow are answered again.
        Case{"host_opened_late", With({}, [](Device& d) { d.deaf_until = 350ms; }), 3000},
        Case{"host_opened_late_tiny_image", With({}, [](Device& d) { d.deaf_until = 350ms; }), 2},
        // A ring smaller than the host's driver queue pauses the host at its high-water mark.
        Case{"small_ring",
             With({},
                  [](Device& d) {
                    d.ring_size = 128;
                    d.high_water = 96;
                    d.low_water = 32;
                    d.bytes_per_ms = 200;
                    d.store_time = 2ms;
                  }),
             20000},
        Case{"fast_line", With(Flash(), [](Device& d) { d.bytes_per_ms = 1000; }), 20000}),
    [](const auto& info) { return std::string(info.param.name); });

// The image begins with bytes of its own announce frame: they are image, not a late frame.
TEST(Receiver, ImageThatBeginsLikeItsFrameIsKept) {
  for (const std::uint32_t size : {1U, 2U, 5U, 7U, 100U}) {
    ModelledDeviceLine line({});
    Bytes image = Pattern(size);
    const AnnounceFrame frame = MakeAnnounceFrame(size);
    std::copy_n(frame.begin(), std::min<std::size_t>(size, 5), image.begin());
    EXPECT_TRUE(line.Upload(image).checks_passed()) << size;
    EXPECT_EQ(line.stored, image) << size;
  }
}

// A store that refuses (the image is larger than the device's room) ends in a report of what was
// stored, which the host's length check turns down; the receiver says so to its firmware.
TEST(Receiver, RefusedStoreIsReportedAndFailsTheLengthCheck) {
  ModelledDeviceLine line(With({}, [](Device& d) { d.capacity = 1024; }));
  const Verdict verdict = line.Upload(Pattern(3000));
  EXPECT_EQ(verdict.failed, FailedCheck::Length);
  EXPECT_EQ(verdict.reported_length, 1024U);
  ASSERT_EQ(line.uploads.size(), 1U);
  EXPECT_EQ(line.uploads[0].outcome, KERNO_UPLOAD_STORE_FAILED);
  EXPECT_EQ(verdict.reported_crc, CalcCRC32(line.stored.data(), 1024));
}

// A host stopped mid-stream: the receiver drops the half image after its silence, and the next
// upload into the same device passes.
TEST(Receiver, GivesUpOnASilentHostAndTakesTheNextUpload) {
  for (const Device& device : {Device{}, Flash()}) {
    ModelledDeviceLine line(device);
    const Verdict stopped = line.Upload(Pattern(30000), 8000);
    EXPECT_EQ(stopped.result(), 0U);
    line.Pass(std::chrono::milliseconds(device.give_up_ms) + 500ms);
    ASSERT_EQ(line.uploads.size(), 1U);
    EXPECT_EQ(line.uploads[0].outcome, KERNO_UPLOAD_ABANDONED);
    EXPECT_LT(line.uploads[0].received, 8000U);

    const Bytes image = Pattern(7000);
    EXPECT_TRUE(line.Upload(image).checks_passed());
    ASSERT_EQ(line.uploads.size(), 2U);
    EXPECT_EQ(line.uploads[1].outcome, KERNO_UPLOAD_MATCHED);
    EXPECT_EQ(Bytes(line.stored.begin(), line.stored.begin() + 7000), image);
  }
}

// A device that never gives up keeps waiting for the rest, however long the host is silent.
TEST(Receiver, WithoutAGiveUpWaitsForTheRest) {
  ModelledDeviceLine line(With({}, [](Device& d) { d.give_up_ms = 0; }));
  line.Upload(Pattern(30000), 8000);
  line.Pass(10s);
  EXPECT_TRUE(line.uploads.empty());
}

// On a real wire, where bytes come whether the device reads or not, a store that keeps the device
// away from its UART loses bytes unless the host was paused and the line went quiet first. The
// ring holds what the host's driver sends after the XOFF; that count is what bytes_after_xoff
// shows.
TEST(Receiver, SlowStoreOnARealWireLosesNothing) {
  struct Wire {
    bool slow_store;
    bool passes;
  };
  for (const Wire wire : {Wire{true, true}, Wire{false, false}}) {
    ModelledDeviceLine line(With(Flash(), [&](Device& d) {
      d.real_wire = true;
      d.ring_size = 6144;
      d.high_water = 5120;
      d.slow_store = wire.slow_store;
    }));
    const Bytes image = Pattern(20 * 1024);
    const Verdict verdict = line.Upload(image);
    EXPECT_EQ(verdict.checks_passed(), wire.passes) << "slow store " << wire.slow_store;
    EXPECT_EQ(line.lost_on_the_wire == 0, wire.passes) << "slow store " << wire.slow_store;
    EXPECT_EQ(line.lost_in_the_ring(), 0U);
    if (wire.passes) {
      ASSERT_EQ(line.uploads.size(), 1U);
      EXPECT_GT(line.uploads[0].bytes_after_xoff, 0U);
      EXPECT_LE(line.uploads[0].bytes_after_xoff, 20 * (4096U + 64U));
      EXPECT_EQ(line.stores, 20U);
    }
  }
}

// Two uploads in a row, the second smaller: the report counts the second alone.
TEST(Receiver, SecondUploadReportsItselfAlone) {
  ModelledDeviceLine line({});
  EXPECT_TRUE(line.Upload(Pattern(5000)).checks_passed());
  line.Pass(100ms);
  const Bytes second(300, 0x11);
  const Verdict verdict = line.Upload(second);
  EXPECT_TRUE(verdict.checks_passed());
  EXPECT_EQ(verdict.reported_length, 300U);
  ASSERT_EQ(line.uploads.size(), 2U);
  EXPECT_EQ(line.uploads[1].crc, CalcCRC32(second.data(), 300));
}

// The CRC is the standard one, continued across runs as the receiver stores them.
TEST(Receiver, Crc32IsTheStandardOneInPieces) {
  const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(kerno_crc32(0, check.data(), 9), 0xCBF43926U);
  EXPECT_EQ(kerno_crc32(kerno_crc32(0, check.data(), 4), check.data() + 4, 5), 0xCBF43926U);
}

}  // namespace
}  // namespace kerno
