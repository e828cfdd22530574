/*
 * Checks how serve_web_file answers a request path, against the built-in UI_ASSETS table and
 * against tables of one Brotli-compressed entry built here. It covers percent-decoding, dropping
 * one trailing slash, trying the .html and index.html keys, and falling back to /index.html. It
 * also covers picking the content type from the name or, failing that, from the content.
 */
#include "config/serve_web_file.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "support/source_files.h"

namespace valmorin {
namespace {

struct Case {
  const char* request;
  const char* key;
  const char* content_type;
};

TEST(ServeWebFile, AnswersEachRequestFromTheBuiltinTable) {
  // %5F and %5f both decode to _, and %2F decodes to the leading slash; %FF and %00 are
  // well-formed but name no file, so they also get the page.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/style.css/", "/style.css", "text/css"},
      {"/style.css//", "/index.html", "text/html"},  // only one trailing "/" is dropped
      {"/main", "/index.html", "text/html"},
      {"/main.js", "/main.js", "text/javascript"},
      {"/assets/classes/13_f.png", "/index.html", "text/html"},
      {"/assets/classes/1%5Ff.png", "/assets/classes/1_f.png", "image/png"},
      {"/assets/classes/1%5ff.png", "/assets/classes/1_f.png", "image/png"},
      {"%2Fconfig.js", "/config.js", "text/javascript"},
      {"/audio/valmori.mp3", "/audio/valmori.mp3", "audio/mpeg"},
      {"/audio/README.md", "/audio/README.md", "text/markdown"},
      // Malformed escapes stay as they are, so these name no file.
      {"/style.css%", "/index.html", "text/html"},
      {"/style.css%2", "/index.html", "text/html"},
      {"/%zzstyle.css", "/index.html", "text/html"},
      {"/%", "/index.html", "text/html"},
      {"/%FF", "/index.html", "text/html"},
      {"/%00", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Result<ServedWebFile> served = serve_web_file(UI_ASSETS, c.request);
    ASSERT_TRUE(served.ok()) << served.error();
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->content_type, c.content_type);
    // The body must equal the file under ui in the source tree, byte for byte.
    EXPECT_TRUE(served->body == test::read_source(std::string("ui") + c.key));
  }
}

// A table of one slot: any seed selects it.
class OneFileTable {
 public:
  // Compresses plain with Brotli at quality 5 and stores it in one entry with the plain size;
  // table_ refers to slot_ and slot_ to stored_'s bytes, so the object is used where it is built
  // and is not copied.
  OneFileTable(std::string key, const std::string& plain) : key_(std::move(key)) {
    // The buffer first gets room for the worst case; the encoder writes the real size back into
    // size, which then trims the buffer.
    stored_.resize(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t size = stored_.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const std::uint8_t*>(plain.data()), &size, stored_.data()));
    stored_.resize(size);
    slot_ = WebFileEntry{key_, stored_.data(), stored_.size(), plain.size()};
    table_ = WebFileTable{std::span<const WebFileEntry>(&slot_, 1), 7};
  }
  const WebFileTable& table() const { return table_; }

 private:
  std::string key_;
  std::vector<std::uint8_t> stored_;
  WebFileEntry slot_;
  WebFileTable table_;
};

TEST(ServeWebFile, TriesTheHtmlAndFolderIndexKeysBeforeThePage) {
  const OneFileTable page("/about.html", "<p>about</p>");
  // /about is not a key, so its .html form is tried; /docs/ likewise finds /docs/index.html.
  Result<ServedWebFile> served = serve_web_file(page.table(), "/about");
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served->key, "/about.html");
  EXPECT_EQ(served->body, "<p>about</p>");

  const OneFileTable folder("/docs/index.html", "<p>docs</p>");
  served = serve_web_file(folder.table(), "/docs/");
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served->key, "/docs/index.html");
}

TEST(ServeWebFile, InvalidUtf8BecomesReplacementCharacters) {
  const OneFileTable table("/caf\xEF\xBF\xBD.txt", "menu");
  // %E9 on its own is not UTF-8 and becomes U+FFFD, which matches the key; the .txt name gives
  // text/plain.
  Result<ServedWebFile> served = serve_web_file(table.table(), "/caf%E9.txt");
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(served->body, "menu");
  EXPECT_EQ(served->content_type, "text/plain");
}

TEST(ServeWebFile, WithoutThePageAnUnknownPathIsNotFound) {
  const OneFileTable table("/style.css", "body{}");
  Result<ServedWebFile> served = serve_web_file(table.table(), "/missing.png");
  ASSERT_FALSE(served.ok());
  // With no /index.html to fall back on, the error names the path without its leading slash.
  EXPECT_EQ(served.error(), "fichier introuvable : missing.png");
}

TEST(ServeWebFile, ContentDecidesWhenTheNameDoesNot) {
  // Neither name has an extension: the PNG signature gives image/png, and the bytes 01 02 fall to
  // application/octet-stream.
  const OneFileTable png("/picture", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  Result<ServedWebFile> served = serve_web_file(png.table(), "/picture");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(served->content_type, "image/png");

  const OneFileTable other("/blob", "\x01\x02");
  served = serve_web_file(other.table(), "/blob");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(served->content_type, "application/octet-stream");
}

}  // namespace
}  // namespace valmorin
