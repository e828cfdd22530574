#pragma once
// Content files ("/files/<2 hex>/<64 hex>.gz") are sent as they are read. The
// HTTP library's own folder serving reads a whole file into memory before the
// first byte leaves, so with a large game the server, not the launcher, set
// the pace of every download (and held each large file once per request).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace valmorin::publish {

// The file a request path names under `folder`, when the path is exactly a
// content file's; any other path (and anything with "..", a second slash or
// an upper-case digit) is left to the ordinary folder serving.
std::optional<std::filesystem::path> content_file_for(const std::filesystem::path& folder, std::string_view request_path);

// Answers GET requests for content files in `folder` by streaming them; other
// requests go on to the server's routes and mount points.
void route_content_files(httplib::Server& server, const std::filesystem::path& folder);

}  // namespace valmorin::publish
