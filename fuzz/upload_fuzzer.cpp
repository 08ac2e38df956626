// libFuzzer target: whole uploads against a line whose device side is the fuzz input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/scripted_upload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kerno::fuzz::ScriptedUpload upload = kerno::fuzz::RunScriptedUpload({data, size});
  if (!upload.violations.empty()) {
    for (const auto& violation : upload.violations) {
      std::fprintf(stderr, "scripted upload of %u bytes: %s\n", static_cast<unsigned>(upload.size), violation.c_str());
    }
    std::abort();
  }
  return 0;
}
