/*
 * Gathers address records into a map of runs that never overlap, keyed by start address, and lays
 * them out in one filled buffer when asked. Add checks the address range, the span and any overlap
 * before it changes anything, so a rejected record leaves the image as it was. Runs that touch are
 * joined at once. Build relies on the lowest address, the highest end and the byte count that Add
 * keeps.
 */
#include "image/sparse_image.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "image/firmware_image.hpp"

namespace kerno {

std::string AddressText(std::uint64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
  return text;
}

std::optional<RecordFault> SparseImage::Add(std::uint64_t address, const std::vector<std::uint8_t>& data) {
  if (data.empty()) {
    return std::nullopt;
  }
  const std::uint64_t end = address + data.size();
  // The end is checked as end - 1, so data whose last byte lies at 0xFFFFFFFF are still allowed.
  if (address > 0xFFFFFFFFULL || end - 1 > 0xFFFFFFFFULL) {
    return RecordFault{RecordFaultKind::Malformed, 0, "data at " + AddressText(address) + " runs past 0xFFFFFFFF"};
  }
  const std::uint64_t lowest = runs_.empty() ? address : std::min(lowest_, address);
  const std::uint64_t highest_end = runs_.empty() ? end : std::max(highest_end_, end);
  // The span is measured as it would be with this record in, and it is checked before anything is
  // stored.
  if (highest_end - lowest >= kMaxImageSize) {
    return RecordFault{RecordFaultKind::SpanTooLarge, 0,
                       "its data at " + AddressText(address) + " stretches the image from " + AddressText(lowest) +
                           " to " + AddressText(highest_end - 1) + ", 16 MiB or more; an image must be smaller"};
  }
  auto next = runs_.lower_bound(address);
  // Only the run just before lower_bound can start below the new data and reach into it: runs
  // never overlap, so no earlier run reaches further.
  const auto previous = next == runs_.begin() ? runs_.end() : std::prev(next);
  const bool overlaps_next = next != runs_.end() && next->first < end;
  const bool overlaps_previous = previous != runs_.end() && previous->second.end > address;
  if (overlaps_next || overlaps_previous) {
    const std::uint64_t first = overlaps_previous ? address : next->first;
    return RecordFault{RecordFaultKind::Overlap, 0,
                       "its data at " + AddressText(first) + " overlaps data that an earlier record gave"};
  }

  lowest_ = lowest;
  highest_end_ = highest_end;
  written_ += data.size();
  auto run = previous;
  // Data that start where the previous run ends are appended to that run rather than starting a
  // new one.
  if (run != runs_.end() && run->second.end == address) {
    run->second.bytes.insert(run->second.bytes.end(), data.begin(), data.end());
    run->second.end = end;
  } else {
    run = runs_.emplace(address, Run{end, data}).first;
  }
  // Data that end where the next run starts take that run in, so a record that fills a gap joins
  // both neighbours into one run.
  if (next != runs_.end() && next->first == end) {
    run->second.bytes.insert(run->second.bytes.end(), next->second.bytes.begin(), next->second.bytes.end());
    run->second.end = next->second.end;
    runs_.erase(next);
  }
  return std::nullopt;
}

BuiltImage SparseImage::Build(std::uint8_t fill) const {
  BuiltImage image;
  if (runs_.empty()) {
    return image;
  }
  image.base_address = static_cast<std::uint32_t>(lowest_);
  image.bytes.assign(static_cast<std::size_t>(highest_end_ - lowest_), fill);
  for (const auto& [start, run] : runs_) {
    std::copy(run.bytes.begin(), run.bytes.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(start - lowest_));
  }
  // Example: 10 bytes from the lowest address to the highest, with 7 of them written, give 3
  // filled bytes.
  image.filled = static_cast<std::uint32_t>(image.bytes.size() - written_);
  return image;
}

}  // namespace kerno
