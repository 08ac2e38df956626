#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/kerno_controller.hpp"

namespace kerno {

// The window's fields are private to its controller; the tests read them as a debugger would.
class KernoControllerInspector {
 public:
  explicit KernoControllerInspector(const KernoController& controller) : controller_(controller) {}

  const std::string& FirmwareName() const { return controller_.FirmwareName; }
  const std::shared_ptr<const std::vector<std::uint8_t>>& FirmwareData() const { return controller_.FirmwareData; }
  std::uint32_t FirmwareSize() const { return controller_.FirmwareSize; }
  std::uint32_t FirmwareCRC() const { return controller_.FirmwareCRC; }
  std::int32_t PortCount() const { return controller_.PortCount; }
  PortHandleType PortHandle() const { return controller_.PortHandle(); }
  LinkStatus PortError() const { return controller_.PortError(); }
  // Whether Timer1 holds a run's schedule to fire.
  bool Announcing() const { return controller_.announce_ != nullptr; }

 private:
  const KernoController& controller_;
};

}  // namespace kerno
