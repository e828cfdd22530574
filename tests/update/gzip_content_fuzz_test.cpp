// The content decoder against zlib, the reference that `gzip -t` also
// follows, over mutations of a few real gzip members: every body either both
// refuse or both accept, and an accepted one gives the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/sha256.h"
#include "update/gzip_content.h"

namespace valmorin {
namespace {

std::string digest_of(std::string_view bytes) {
  auto hasher = Sha256::create();
  EXPECT_TRUE(hasher.ok());
  EXPECT_TRUE(hasher->update(bytes.data(), bytes.size()).ok());
  return hex_lower(*hasher->finish());
}

// One gzip member of the content, as zlib writes it with these settings;
// every `flush_every` bytes of content, a full flush (an empty stored block).
std::string gzip_with(std::string_view content, int level, int strategy, std::size_t flush_every = 0) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, strategy), Z_OK);
  std::string body(deflateBound(&z, content.size()) + 1024, '\0');
  z.next_out = reinterpret_cast<Bytef*>(body.data());
  z.avail_out = static_cast<uInt>(body.size());
  const std::size_t piece = flush_every == 0 ? content.size() + 1 : flush_every;
  for (std::size_t at = 0;; at += piece) {
    const std::string_view part = content.substr(std::min(at, content.size()), piece);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    z.avail_in = static_cast<uInt>(part.size());
    const bool last = at + piece >= content.size();
    EXPECT_EQ(deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH), last ? Z_STREAM_END : Z_OK);
    if (last) break;
  }
  body.resize(z.total_out);
  deflateEnd(&z);
  return body;
}

// The byte in which each deflate block of a member starts.
std::vector<std::size_t> block_starts(std::string_view body) {
  std::vector<std::size_t> starts{10};
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  std::string out(1 << 16, '\0');
  const std::string_view data = body.substr(10);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  for (int rc = Z_OK; rc == Z_OK;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_BLOCK);
    if (rc == Z_OK && (z.data_type & 128) != 0 && (z.data_type & 64) == 0) {
      starts.push_back(10 + data.size() - z.avail_in - ((z.data_type & 7) != 0 ? 1 : 0));
    }
  }
  inflateEnd(&z);
  return starts;
}

// What zlib makes of the body, reading it at once with at most `size` + 1
// bytes of output, put in the decoder's words.
struct Verdict {
  std::string error;  // empty: accepted with the expected content
  std::string content;
};

Verdict zlib_verdict(std::string_view body, std::uint64_t size, std::string_view digest) {
  Verdict verdict;
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  std::string out(size + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const std::string_view message = z.msg != nullptr ? z.msg : "";
  out.resize(z.total_out);
  inflateEnd(&z);
  verdict.content = out.substr(0, std::min<std::size_t>(out.size(), size));
  if (out.size() > size) {
    verdict.error = "taille inattendue";
  } else if (rc == Z_DATA_ERROR) {
    if (message == "incorrect header check" || message == "unknown compression method" ||
        message == "unknown header flags set" || message == "header crc mismatch") {
      verdict.error = "invalid gzip header";
    } else if (message == "incorrect data check" || message == "incorrect length check") {
      verdict.error = "corrupt gzip stream does not have a matching checksum";
    } else {
      verdict.error = "corrupt deflate stream";
    }
  } else if (rc != Z_STREAM_END) {
    verdict.error = "unexpected end of file";
  } else if (out.size() != size) {
    verdict.error = "taille inattendue";
  } else if (digest_of(out) != digest) {
    verdict.error = "empreinte inattendue";
  }
  return verdict;
}

// The decoder fed the body in a few pieces cut at random places.
Verdict decoder_verdict(std::string_view body, std::uint64_t size, std::string_view digest, std::mt19937& random) {
  Verdict verdict;
  auto decoder = GzipContentDecoder::create(size, append_to(verdict.content));
  EXPECT_TRUE(decoder.ok());
  std::vector<std::size_t> cuts{0, body.size()};
  for (int i = std::uniform_int_distribution<int>(0, 3)(random); i > 0; --i) {
    cuts.push_back(std::uniform_int_distribution<std::size_t>(0, body.size())(random));
  }
  std::sort(cuts.begin(), cuts.end());
  for (std::size_t i = 1; i < cuts.size(); ++i) decoder->feed(body.substr(cuts[i - 1], cuts[i] - cuts[i - 1]));
  auto finished = std::move(*decoder).finish(digest);
  if (!finished) verdict.error = finished.error();
  return verdict;
}

struct Seed {
  std::string content;
  std::string body;
  std::vector<std::size_t> blocks;
};

std::vector<Seed> seeds() {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 160 * 1024) {
    static const char* const words[] = {"Valmorin ", "jumeau ", "session ", "client ", "pont\n", "Arkan ", "Ombre "};
    text += words[random() % 7];
    if (random() % 3 == 0) text += std::to_string(random());
  }
  std::string noise(96 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>('0' + random() % 64);
  struct Recipe {
    std::string content;
    int level;
    int strategy;
    std::size_t flush_every;
  };
  // Small members, zlib's alone; then members past the 32 KiB of history
  // with long blocks, which ISA-L decodes, and short ones after them.
  std::vector<Seed> made;
  for (const Recipe& r : std::vector<Recipe>{{text.substr(0, 6000), 9, Z_DEFAULT_STRATEGY, 0},
                                             {noise.substr(0, 4000), 6, Z_DEFAULT_STRATEGY, 0},
                                             {text.substr(0, 700), 6, Z_HUFFMAN_ONLY, 0},
                                             {text.substr(0, 300), 6, Z_FIXED, 0},
                                             {noise.substr(0, 200), 0, Z_DEFAULT_STRATEGY, 0},
                                             {std::string(2000, 'a') + "b", 9, Z_RLE, 0},
                                             {text, 6, Z_DEFAULT_STRATEGY, 24 * 1024},
                                             {noise, 6, Z_DEFAULT_STRATEGY, 0},
                                             {noise.substr(0, 80 * 1024), 6, Z_DEFAULT_STRATEGY, 60 * 1024},
                                             {text.substr(0, 100 * 1024), 1, Z_FIXED, 20 * 1024}}) {
    std::string body = gzip_with(r.content, r.level, r.strategy, r.flush_every);
    std::vector<std::size_t> blocks = block_starts(body);
    made.push_back({r.content, std::move(body), std::move(blocks)});
  }
  return made;
}

// One or two changes, most of them in a block's header, where the code
// length sets are.
std::string mutated(const Seed& seed, std::mt19937& random) {
  std::string body = seed.body;
  const auto below = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); };
  for (int changes = 1 + static_cast<int>(below(2)); changes > 0 && body.size() > 18; --changes) {
    const std::size_t block = std::min(seed.blocks[below(seed.blocks.size())], body.size() - 1);
    const std::size_t header_end = std::min<std::size_t>(body.size(), block + 48);
    const std::size_t in_header = block + below(header_end - block);
    switch (below(8)) {
      case 0:
      case 1:
      case 2:
        body[in_header] ^= static_cast<char>(1u << below(8));
        break;
      case 3:
        body[below(body.size())] ^= static_cast<char>(1u << below(8));
        break;
      case 4:
      case 5:
        body[in_header] = static_cast<char>(below(256));
        break;
      case 6:
        body[below(body.size())] = static_cast<char>(below(256));
        break;
      default:
        body.resize(below(body.size()));
        break;
    }
  }
  return body;
}

TEST(GzipContentAgainstZlib, EveryMutatedBodyGetsZlibsVerdictAndZlibsBytes) {
  std::mt19937 random(20261214);
  const std::vector<Seed> made = seeds();
  int refused = 0, accepted = 0;
  for (int round = 0; round < 6000; ++round) {
    const Seed& seed = made[round % made.size()];
    const std::string body = mutated(seed, random);
    const std::string digest = digest_of(seed.content);
    const Verdict expected = zlib_verdict(body, seed.content.size(), digest);
    const Verdict actual = decoder_verdict(body, seed.content.size(), digest, random);
    ASSERT_EQ(actual.error, expected.error) << "round " << round;
    // Accepted as a gzip member (whatever the size and digest then say): the
    // same bytes. A refused one may have handed on a different part.
    const bool decoded = expected.error.empty() || expected.error == "taille inattendue" ||
                         expected.error == "empreinte inattendue";
    if (decoded) {
      ASSERT_EQ(actual.content, expected.content) << "round " << round;
    }
    refused += !decoded;
    accepted += decoded;
  }
  // The corpus reaches both verdicts, not only one.
  EXPECT_GT(refused, 1000);
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace valmorin
