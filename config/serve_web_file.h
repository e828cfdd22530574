#pragma once
// Serving one request of the page from the built-in web file table.
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/web_files.h"

namespace valmorin {

struct ServedWebFile {
  std::string key;  // the table key that answered, such as "/index.html"
  std::string content_type;
  std::string body;  // the plain bytes
};

// path: the request's path, still percent-encoded. An unknown path is answered
// with "/index.html"; only a table without it gives an error.
Result<ServedWebFile> serve_web_file(const WebFileTable& files, std::string_view path);

}  // namespace valmorin
