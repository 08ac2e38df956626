#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/report/progress_bar.hpp"

namespace kerno::cli {

// One line per port on a terminal, each redrawn in place as its run goes on. Every port's run
// draws from a thread of its own.
class PortLines {
 public:
  PortLines(std::FILE* terminal, const std::vector<std::string>& ports);
  ~PortLines();
  PortLines(const PortLines&) = delete;
  PortLines& operator=(const PortLines&) = delete;

  // Replaces what the port's line says after its name.
  void Set(std::size_t line, const std::string& text);

  // Runs `print`, which writes whole lines to stdout, above the port lines, and draws them again
  // below what it printed, so that the two do not overwrite each other on the same terminal.
  void Above(const std::function<void()>& print);

  // The port's line as a progress bar.
  ProgressDisplay& Progress(std::size_t line);

 private:
  class Bar;
  // The port's name in its column, then its text, cut to the line's width.
  std::string Shown(std::size_t line) const;
  void DrawAll();

  std::FILE* terminal_;
  std::mutex mutex_;
  std::size_t name_width_ = 0;
  std::vector<std::string> names_;
  std::vector<std::string> texts_;
  std::vector<std::unique_ptr<Bar>> bars_;
};

}  // namespace kerno::cli
