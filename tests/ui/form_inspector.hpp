#pragma once

#include "controller_inspector.hpp"
#include "ui/qt/kerno_form.hpp"

namespace kerno {

// The fields of the window's controller.
class TKernoFormInspector : public KernoControllerInspector {
 public:
  explicit TKernoFormInspector(const TKernoForm& form) : KernoControllerInspector(form.Controller) {}
};

}  // namespace kerno
