#include "content_file_route.h"

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <system_error>

#include "release.h"
#include "update/update_addresses.h"

namespace valmorin::publish {

namespace {

constexpr std::size_t SEND_PIECE = 1024 * 1024;
constexpr std::size_t DIGEST_LENGTH = 64;

bool lower_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

struct OpenContent {
  std::ifstream stream;
  // No larger than the file, and not zeroed: most content files are small.
  std::size_t piece_size = 0;
  std::unique_ptr<char[]> piece;
};

}  // namespace

std::optional<std::filesystem::path> content_file_for(const std::filesystem::path& folder,
                                                      std::string_view request_path) {
  // Exactly the address the launcher asks for a digest, nothing near it.
  const std::string_view digest = request_path.substr(request_path.rfind('/') + 1, DIGEST_LENGTH);
  if (digest.size() != DIGEST_LENGTH || !lower_hex(digest) || content_address("", digest) != request_path) {
    return std::nullopt;
  }
  return stored_content_file(folder, digest);
}

void route_content_files(httplib::Server& server, const std::filesystem::path& folder) {
  server.set_pre_routing_handler([folder](const httplib::Request& request, httplib::Response& response) {
    using Outcome = httplib::Server::HandlerResponse;
    // Ranges and other methods keep the library's own handling.
    if (request.method != "GET" || request.has_header("Range")) return Outcome::Unhandled;
    auto path = content_file_for(folder, request.path);
    if (!path) return Outcome::Unhandled;
    std::error_code error;
    const auto size = std::filesystem::file_size(*path, error);
    if (error) return Outcome::Unhandled;  // the folder serving answers 404
    auto content = std::make_shared<OpenContent>();
    content->stream.open(*path, std::ios::binary);
    if (!content->stream) return Outcome::Unhandled;
    content->piece_size = static_cast<std::size_t>(std::clamp<std::uintmax_t>(size, 1, SEND_PIECE));
    content->piece = std::make_unique_for_overwrite<char[]>(content->piece_size);
    response.set_content_provider(
        static_cast<std::size_t>(size), "application/gzip",
        [content](std::size_t, std::size_t length, httplib::DataSink& sink) {
          const auto wanted = static_cast<std::streamsize>(std::min(length, content->piece_size));
          content->stream.read(content->piece.get(), wanted);
          const auto got = content->stream.gcount();
          // A file cut while being sent ends the answer (the client sees a short body).
          if (got <= 0) return false;
          return sink.write(content->piece.get(), static_cast<std::size_t>(got));
        });
    return Outcome::Handled;
  });
}

}  // namespace valmorin::publish
