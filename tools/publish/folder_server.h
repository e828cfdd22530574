#pragma once
// Serves a release folder over plain HTTP on the loopback interface only, for
// local use of the launcher against a published release.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"

namespace valmorin::publish {

class FolderServer {
 public:
  // Port 0 takes any free port.
  static Result<std::unique_ptr<FolderServer>> start(const std::filesystem::path& folder, std::uint16_t port);
  ~FolderServer();

  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  // Blocks until the server is stopped.
  void wait();
  void stop();

  struct Impl;

 private:
  explicit FolderServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace valmorin::publish
