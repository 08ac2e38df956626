#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/record_fault.hpp"

namespace kerno {

// What the records of a file built: the bytes from the lowest address written to the highest,
// the gaps filled.
struct BuiltImage {
  std::vector<std::uint8_t> bytes;
  std::uint32_t base_address = 0;  // the address of bytes[0]; 0 when nothing was written
  std::uint32_t filled = 0;        // bytes that no record wrote
};

// The data of address records as they arrive in any order. Runs that touch are joined as they
// come, so a file of millions of small records holds a handful of runs, and an overlap or a span
// too wide is caught at the record that causes it.
class SparseImage {
 public:
  // The fault's detail when the bytes overlap earlier data, or when they would stretch the
  // image to 16 MiB or more; nothing is kept then.
  std::optional<RecordFault> Add(std::uint64_t address, const std::vector<std::uint8_t>& data);

  BuiltImage Build(std::uint8_t fill) const;

 private:
  struct Run {
    std::uint64_t end;  // one past the run's last address
    std::vector<std::uint8_t> bytes;
  };
  std::map<std::uint64_t, Run> runs_;  // by start address
  std::uint64_t lowest_ = 0;
  std::uint64_t highest_end_ = 0;
  std::uint64_t written_ = 0;
};

// "0x" and eight upper-case hexadecimal digits: how addresses are shown.
std::string AddressText(std::uint64_t address);

}  // namespace kerno
