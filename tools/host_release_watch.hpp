#pragma once

#include <string>

namespace kerno::sim {

// Tells when a host is through with the port: it has read everything the device sent and holds
// the port exclusively no longer, as the uploader does from open to close. Closing the
// pseudo-terminal any earlier would take the report from under the host.
class HostReleaseWatch {
 public:
  // Opens a descriptor of its own on the slave; do so before any host opens it exclusively.
  explicit HostReleaseWatch(const std::string& slave_path);
  ~HostReleaseWatch();
  HostReleaseWatch(const HostReleaseWatch&) = delete;
  HostReleaseWatch& operator=(const HostReleaseWatch&) = delete;

  // True as well when the port cannot be asked: there is nothing to wait for then.
  bool Released() const;

 private:
  int fd_;
};

}  // namespace kerno::sim
