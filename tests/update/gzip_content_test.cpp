#include "update/gzip_content.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/sha256.h"
#include "gzip_compress.h"

namespace valmorin {
namespace {

std::string gzip(std::string_view bytes) { return *publish::gzip_compress(bytes); }

std::string digest_of(std::string_view bytes) {
  auto hasher = Sha256::create();
  EXPECT_TRUE(hasher.ok());
  EXPECT_TRUE(hasher->update(bytes.data(), bytes.size()).ok());
  return hex_lower(*hasher->finish());
}

std::string uppercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Flips one bit of the byte `from_end` bytes before the end of the body.
std::string flip_from_end(std::string body, std::size_t from_end) {
  body[body.size() - from_end] ^= 0x01;
  return body;
}

// Marks the first deflate block (right after the 10-byte header) with the
// reserved block type.
std::string reserved_block_type(std::string body) {
  body[10] |= 0x06;
  return body;
}

// The same member with a file name and a header CRC (as `gzip` and some
// servers' tools write it); `flags_extra` adds flag bits, `crc_change` spoils
// the header CRC.
std::string with_name_and_header_crc(const std::string& body, unsigned char flags_extra = 0,
                                     unsigned crc_change = 0) {
  std::string head = body.substr(0, 10);
  head[3] = static_cast<char>(0x08 | 0x02 | flags_extra);
  head += "Dofus Retro.exe";
  head.push_back('\0');
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size())) ^ crc_change;
  head.push_back(static_cast<char>(crc & 0xff));
  head.push_back(static_cast<char>((crc >> 8) & 0xff));
  return head + body.substr(10);
}

// A gzip member around one hand-made dynamic block, written bit by bit
// (deflate's order: fields from their low bit, Huffman codes from their high
// bit), with the trailer of `content`.
class DynamicBlock {
 public:
  void field(unsigned value, int bits) {
    for (int i = 0; i < bits; ++i) bit((value >> i) & 1u);
  }
  void code(const char* bits) {
    for (; *bits != '\0'; ++bits) bit(*bits == '1');
  }
  std::string member(std::string_view content) const {
    std::string body("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    body += bytes_;
    if (used_ != 0) body.push_back(static_cast<char>(last_));
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    for (const uLong word : {crc, static_cast<uLong>(content.size())}) {
      for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
    }
    return body;
  }

 private:
  void bit(bool set) {
    if (set) last_ |= static_cast<unsigned char>(1u << used_);
    if (++used_ == 8) {
      bytes_.push_back(static_cast<char>(last_));
      last_ = 0;
      used_ = 0;
    }
  }
  std::string bytes_;
  unsigned char last_ = 0;
  int used_ = 0;
};

// The header of a last dynamic block whose code length code gives symbol 18
// (a run of zeros) 1 bit and the lengths 1 and 2 two bits each, or only 1
// when `lengths_1_and_2` is false: then the code is incomplete (three
// quarters of it used), which zlib and `gzip -t` refuse.
DynamicBlock block_header(unsigned distance_codes, bool lengths_1_and_2) {
  DynamicBlock block;
  block.field(1, 1);                   // last block
  block.field(2, 2);                   // dynamic
  block.field(0, 5);                   // 257 literal/length codes
  block.field(distance_codes - 1, 5);  // distance codes
  block.field(14, 4);                  // 18 code length codes, in the format's order:
  // 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
  for (const unsigned length : {0u, 0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u,
                                lengths_1_and_2 ? 2u : 0u, 0u, 2u}) {
    block.field(length, 3);
  }
  return block;
}

// Codes of that code length code: 18 is "0", 1 is "10", 2 is "11".
void zeros(DynamicBlock& block, unsigned count) {
  block.code("0");
  block.field(count - 11, 7);
}

// Only the end of block (length 1), one distance code of length 1: valid but
// for its incomplete code length code; the member holds nothing.
std::string incomplete_code_length_set() {
  DynamicBlock block = block_header(1, false);
  zeros(block, 138);
  zeros(block, 118);
  block.code("10");  // end of block: length 1
  block.code("10");  // the one distance code: length 1
  block.code("0");   // the data: end of block
  return block.member("");
}

// 'a' and the end of block (length 1 each), then two distance codes of
// length 2 each: half of that code is missing, and no distance is used.
std::string incomplete_distance_set() {
  DynamicBlock block = block_header(2, true);
  zeros(block, 97);
  block.code("10");  // 'a': length 1
  zeros(block, 138);
  zeros(block, 20);
  block.code("10");  // end of block: length 1
  block.code("11");  // distance 0: length 2
  block.code("11");  // distance 1: length 2
  block.code("0");   // the data: 'a'
  block.code("1");   // end of block
  return block.member("a");
}

// A fixed-code block of 'a', then, in the same byte and with nothing after
// it, the header of a block of the reserved type.
std::string reserved_type_in_the_last_byte() {
  DynamicBlock block;
  block.field(0, 1);        // not the last block
  block.field(1, 2);        // fixed codes
  block.code("10010001");   // 'a'
  block.code("0000000");    // end of block
  block.field(1, 1);        // last block
  block.field(3, 2);        // reserved type
  return block.member("a").substr(0, 13);
}

const std::string CONTENT = "Valmorin: contenu de test\n" + std::string(3000, 'x') + "fin";
const std::string DIGEST = digest_of(CONTENT);

struct Case {
  const char* name;
  std::string body;
  std::string digest;
  std::uint64_t size;
  std::optional<std::string> error;  // none: the content is given back
  std::string content = CONTENT;
  // Streamed, the content needs no buffer: what the decoder says instead.
  std::optional<std::string> streamed_error = std::nullopt;
};

std::vector<Case> cases() {
  const std::string body = gzip(CONTENT);
  const std::string shorter = CONTENT.substr(0, CONTENT.size() - 1);
  const std::string longer = CONTENT + "!";
  return {
      {"exact size", body, DIGEST, CONTENT.size(), std::nullopt},
      {"one byte short", gzip(shorter), digest_of(shorter), CONTENT.size(), "taille inattendue"},
      {"one byte long", gzip(longer), digest_of(longer), CONTENT.size(), "taille inattendue"},
      {"bomb stopped after size plus one", gzip(std::string(16 * 1024 * 1024, '\0')), DIGEST, 1000,
       "taille inattendue"},
      {"plain content", CONTENT, DIGEST, CONTENT.size(), "invalid gzip header"},
      {"zlib stream", "\x78\x9c\x03\x00\x00\x00\x00\x01", digest_of(""), 0, "invalid gzip header"},
      {"name and header CRC", with_name_and_header_crc(body), DIGEST, CONTENT.size(), std::nullopt},
      {"wrong header CRC", with_name_and_header_crc(body, 0, 1), DIGEST, CONTENT.size(), "invalid gzip header"},
      {"reserved header flag", with_name_and_header_crc(body, 0x20), DIGEST, CONTENT.size(), "invalid gzip header"},
      {"compression method not deflate", body.substr(0, 2) + "\x07" + body.substr(3), DIGEST, CONTENT.size(),
       "invalid gzip header"},
      {"second member ignored", body + gzip("second member"), DIGEST, CONTENT.size(), std::nullopt},
      {"trailing bytes ignored", body + "not gzip at all", DIGEST, CONTENT.size(), std::nullopt},
      {"bad CRC", flip_from_end(body, 8), DIGEST, CONTENT.size(),
       "corrupt gzip stream does not have a matching checksum"},
      {"bad length", flip_from_end(body, 4), DIGEST, CONTENT.size(),
       "corrupt gzip stream does not have a matching checksum"},
      {"reserved deflate block type", reserved_block_type(body), DIGEST, CONTENT.size(), "corrupt deflate stream"},
      // Whole codes are required even where the data never reach the gap.
      {"incomplete code length set", incomplete_code_length_set(), digest_of(""), 0, "corrupt deflate stream", ""},
      {"incomplete distance set", incomplete_distance_set(), digest_of("a"), 1, "corrupt deflate stream", "a"},
      {"reserved block type in the body's last bits", reserved_type_in_the_last_byte(), digest_of("a"), 1,
       "corrupt deflate stream", "a"},
      {"cut before the trailer", body.substr(0, body.size() - 5), DIGEST, CONTENT.size(), "unexpected end of file"},
      {"uppercase expected digest", body, uppercase(DIGEST), CONTENT.size(), "empreinte inattendue"},
      {"other digest", body, digest_of("autre"), CONTENT.size(), "empreinte inattendue"},
      {"empty content", gzip(""), digest_of(""), 0, std::nullopt, ""},
      {"size near 2^64", body, DIGEST, UINT64_MAX, "mémoire insuffisante pour un fichier de 18446744073709551615 octets",
       CONTENT, "taille inattendue"},
      {"size 2^64 - 2", body, DIGEST, UINT64_MAX - 1,
       "mémoire insuffisante pour un fichier de 18446744073709551614 octets", CONTENT, "taille inattendue"},
  };
}

TEST(UnpackAndVerify, TableOfBodies) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto whole = unpack_and_verify(c.body, c.digest, c.size);
    if (c.error) {
      ASSERT_FALSE(whole.ok());
      EXPECT_EQ(whole.error(), *c.error);
    } else {
      ASSERT_TRUE(whole.ok()) << whole.error();
      EXPECT_EQ(*whole, c.content);
    }

    // Fed as a download delivers it, in small pieces, to a sink: the same
    // verdict, and never more than the expected size handed on.
    std::string streamed;
    auto decoder = GzipContentDecoder::create(c.size, append_to(streamed));
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    for (std::size_t at = 0; at < c.body.size(); at += 7) decoder->feed(std::string_view(c.body).substr(at, 7));
    auto verdict = std::move(*decoder).finish(c.digest);
    EXPECT_LE(streamed.size(), c.size);
    const auto expected_error = c.streamed_error ? c.streamed_error : c.error;
    if (expected_error) {
      ASSERT_FALSE(verdict.ok());
      EXPECT_EQ(verdict.error(), *expected_error);
    } else {
      ASSERT_TRUE(verdict.ok()) << verdict.error();
      EXPECT_EQ(streamed, c.content);
    }
  }
}

TEST(GzipContentDecoder, AFailingSinkStopsTheDecoding) {
  const std::string big(1024 * 1024, 'z');
  int calls = 0;
  auto decoder = GzipContentDecoder::create(big.size(), [&](std::string_view) -> Result<void> {
    ++calls;
    return fail("No space left on device (os error 28)");
  });
  ASSERT_TRUE(decoder.ok());
  decoder->feed(gzip(big));
  EXPECT_EQ(calls, 1);
  auto verdict = std::move(*decoder).finish(digest_of(big));
  ASSERT_FALSE(verdict.ok());
  EXPECT_EQ(verdict.error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace valmorin
