#include "folder_server.h"

#include <httplib.h>

#include "content_file_route.h"
#include "loopback_listener.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace valmorin::publish {

struct FolderServer::Impl {
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

FolderServer::FolderServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FolderServer::~FolderServer() {
  stop();
  wait();
}

Result<std::unique_ptr<FolderServer>> FolderServer::start(const std::filesystem::path& folder, std::uint16_t port) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return fail("cannot serve " + folder.string() + ": " +
                (std::filesystem::exists(folder, error) ? "it is not a folder" : "it does not exist"));
  }
  auto impl = std::make_unique<Impl>();
  if (!impl->server.set_mount_point("/", folder.string())) return fail("cannot serve " + folder.string());
  route_content_files(impl->server, folder);
  impl->port = bind_loopback(impl->server, port);
  if (impl->port <= 0) {
    // Appended, not `":" + std::to_string(...)`: g++ 12 misreads that as an
    // overlapping copy (-Wrestrict) in optimised builds.
    std::string where = "127.0.0.1";
    if (port != 0) where.append(":").append(std::to_string(port));
    return fail("cannot listen on " + where +
                ": another program may hold the port, or it is not allowed here; choose another with --port, "
                "or --port 0 for any free one");
  }
  Impl* raw = impl.get();
  // The thread holds a raw pointer to Impl: the unique_ptr moves into the FolderServer but the
  // Impl object does not, and the destructor joins the thread before impl_ is freed.
  impl->thread = std::thread([raw] { raw->server.listen_after_bind(); });
  // A stop before the loop runs would be lost; wait until it does.
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<FolderServer>(new FolderServer(std::move(impl)));
}

std::string FolderServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FolderServer::wait() {
  if (impl_->thread.joinable()) impl_->thread.join();
}

void FolderServer::stop() { impl_->server.stop(); }

}  // namespace valmorin::publish
