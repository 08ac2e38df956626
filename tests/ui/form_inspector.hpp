#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/kerno_form.hpp"

namespace kerno {

// The window's fields are private to it; the tests read them as a debugger would.
class TKernoFormInspector {
 public:
  explicit TKernoFormInspector(const TKernoForm& form) : form_(form) {}

  const std::string& FirmwareName() const { return form_.FirmwareName; }
  const std::shared_ptr<const std::vector<std::uint8_t>>& FirmwareData() const { return form_.FirmwareData; }
  std::uint32_t FirmwareSize() const { return form_.FirmwareSize; }
  std::uint32_t FirmwareCRC() const { return form_.FirmwareCRC; }
  std::int32_t PortCount() const { return form_.PortCount; }
  PortHandleType PortHandle() const { return form_.PortHandle(); }
  LinkStatus PortError() const { return form_.PortError(); }

 private:
  const TKernoForm& form_;
};

}  // namespace kerno
