#include "cli/report/port_lines.hpp"

#include <algorithm>

namespace kerno::cli {

// A line longer than the terminal wraps, and moving the cursor by lines would then miss.
constexpr std::size_t kLongestLine = 79;

class PortLines::Bar final : public ProgressDisplay {
 public:
  Bar(PortLines& lines, std::size_t line) : lines_(lines), line_(line) {}
  void Show(std::uint32_t sent, std::uint32_t size, double bytes_per_second) override {
    lines_.Set(line_, ProgressText(sent, size, bytes_per_second));
  }
  // The line stays as it is until its run's result replaces it.
  void Finish() override {}

 private:
  PortLines& lines_;
  std::size_t line_;
};

PortLines::PortLines(std::FILE* terminal, const std::vector<std::string>& ports)
    : terminal_(terminal), names_(ports), texts_(ports.size(), "opening") {
  for (const auto& port : ports) {
    name_width_ = std::max(name_width_, port.size());
  }
  for (std::size_t line = 0; line < ports.size(); ++line) {
    bars_.push_back(std::make_unique<Bar>(*this, line));
  }
  const std::lock_guard lock(mutex_);
  DrawAll();
}

PortLines::~PortLines() = default;

ProgressDisplay& PortLines::Progress(std::size_t line) { return *bars_.at(line); }

std::string PortLines::Shown(std::size_t line) const {
  std::string text = names_[line];
  text.append(name_width_ - text.size() + 2, ' ');
  text += texts_[line];
  text.resize(std::min(text.size(), kLongestLine));
  return text;
}

void PortLines::DrawAll() {
  for (std::size_t line = 0; line < names_.size(); ++line) {
    std::fprintf(terminal_, "\r%s\x1b[K\n", Shown(line).c_str());
  }
  std::fflush(terminal_);
}

void PortLines::Set(std::size_t line, const std::string& text) {
  const std::lock_guard lock(mutex_);
  texts_.at(line) = text;
  // The cursor rests below the last line: up to the port's line, redraw it, back down.
  const std::size_t up = names_.size() - line;
  std::fprintf(terminal_, "\x1b[%zuA\r%s\x1b[K\x1b[%zuB\r", up, Shown(line).c_str(), up);
  std::fflush(terminal_);
}

void PortLines::Above(const std::function<void()>& print) {
  const std::lock_guard lock(mutex_);
  std::fprintf(terminal_, "\x1b[%zuA\r\x1b[J", names_.size());
  std::fflush(terminal_);
  print();
  DrawAll();
}

}  // namespace kerno::cli
