#include "content_file_route.h"

#include <httplib.h>

#include <array>
#include <fstream>
#include <memory>
#include <system_error>

namespace valmorin::publish {

namespace {

constexpr std::size_t SEND_PIECE = 1024 * 1024;
constexpr std::string_view PREFIX = "/files/";
constexpr std::string_view SUFFIX = ".gz";
constexpr std::size_t DIGEST_LENGTH = 64;

bool lower_hex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

struct OpenContent {
  std::ifstream stream;
  std::array<char, SEND_PIECE> piece{};
};

}  // namespace

std::optional<std::filesystem::path> content_file_for(const std::filesystem::path& folder,
                                                      std::string_view request_path) {
  // "/files/ab/<64 hex>.gz": only the pieces the publishing tool writes.
  if (request_path.size() != PREFIX.size() + 3 + DIGEST_LENGTH + SUFFIX.size()) return std::nullopt;
  if (!request_path.starts_with(PREFIX) || !request_path.ends_with(SUFFIX)) return std::nullopt;
  std::string_view rest = request_path.substr(PREFIX.size());
  std::string_view shard = rest.substr(0, 2);
  std::string_view digest = rest.substr(3, DIGEST_LENGTH);
  if (rest[2] != '/' || !lower_hex(shard) || !lower_hex(digest) || !digest.starts_with(shard)) return std::nullopt;
  return folder / "files" / std::string(shard) / (std::string(digest) + std::string(SUFFIX));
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
    response.set_content_provider(
        static_cast<std::size_t>(size), "application/gzip",
        [content](std::size_t, std::size_t length, httplib::DataSink& sink) {
          const auto wanted = static_cast<std::streamsize>(std::min(length, content->piece.size()));
          content->stream.read(content->piece.data(), wanted);
          const auto got = content->stream.gcount();
          // A file cut while being sent ends the answer (the client sees a short body).
          if (got <= 0) return false;
          return sink.write(content->piece.data(), static_cast<std::size_t>(got));
        });
    return Outcome::Handled;
  });
}

}  // namespace valmorin::publish
