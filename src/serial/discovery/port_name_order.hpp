#pragma once

#include <string>

namespace kerno {

// The order in which ports are listed: by the text before the trailing number, then by that
// number, so that "ttyS10" comes after "ttyS9" and "/dev/pts/12" after "/dev/pts/9".
bool PortNameBefore(const std::string& a, const std::string& b);

}  // namespace kerno
