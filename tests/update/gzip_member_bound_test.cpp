// The bound on a content member: what encoders write always fits, and a
// member one byte past it is refused wherever the body is cut.
#include "update/gzip_member_bound.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "gzip_compress.h"
#include "update/gzip_content.h"

namespace valmorin {
namespace {

std::string digest_of(std::string_view bytes) {
  auto hasher = Sha256::create();
  EXPECT_TRUE(hasher->update(bytes.data(), bytes.size()).ok());
  return hex_lower(*hasher->finish());
}

// Bytes drawn from [low, 255]: from 144 up, each takes 9 bits as a fixed
// literal, and random ones leave an encoder no repeat to use.
std::string random_bytes(std::size_t size, int low = 0) {
  std::mt19937 generator(static_cast<unsigned>(size) + 1);
  std::uniform_int_distribution<int> byte(low, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

// zlib with any settings, as another publisher might run it.
std::string zlib_gzip(std::string_view bytes, int level, int window_bits, int mem_level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + window_bits, mem_level, strategy), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

const std::vector<std::size_t> EDGE_SIZES = {0,      1,      2,      100,    4095,   65534,  65535,
                                             65536,  65537,  131070, 131071, 131072, 1 << 20, (1 << 20) + 1};

TEST(GzipMemberBound, WhatThePublisherWritesIsAlwaysTaken) {
  for (std::size_t size : EDGE_SIZES) {
    for (bool random : {true, false}) {
      const std::string content = random ? random_bytes(size) : std::string(size, 'z');
      SCOPED_TRACE(std::to_string(size) + (random ? " random bytes" : " repeated bytes"));
      const std::string member = *publish::gzip_compress(content);
      EXPECT_LE(member.size(), gzip_member_bound(size));
      auto unpacked = unpack_and_verify(member, digest_of(content), size);
      ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    }
  }
}

// zlib's own worst case for each kind of setting (its deflateBound: the tight
// one of the usual settings, stored blocks of its smallest memory, and fixed
// literals of 9 bits with length 255), and real members written with only
// fixed blocks over bytes that each take 9 bits, or with any setting over
// random bytes.
TEST(GzipMemberBound, HoldsWhatZlibWritesWithAnySettings) {
  struct Setting {
    const char* name;
    int level, window_bits, mem_level, strategy;
  };
  const std::vector<Setting> settings = {
      {"usual", 6, 15, 8, Z_DEFAULT_STRATEGY},  {"stored blocks", 0, 15, 8, Z_DEFAULT_STRATEGY},
      {"least memory", 1, 15, 1, Z_DEFAULT_STRATEGY}, {"small window", 1, 9, 2, Z_DEFAULT_STRATEGY},
      {"fixed blocks only", 9, 15, 9, Z_FIXED},  {"literals only", 1, 15, 8, Z_HUFFMAN_ONLY},
  };
  for (const Setting& s : settings) {
    for (std::size_t size : EDGE_SIZES) {
      SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(size) + " bytes");
      z_stream z{};
      ASSERT_EQ(deflateInit2(&z, s.level, Z_DEFLATED, 16 + s.window_bits, s.mem_level, s.strategy), Z_OK);
      EXPECT_LE(deflateBound(&z, static_cast<uLong>(size)), gzip_member_bound(size));
      deflateEnd(&z);

      const std::string content = random_bytes(size, s.strategy == Z_FIXED ? 144 : 0);
      const std::string member = zlib_gzip(content, s.level, s.window_bits, s.mem_level, s.strategy);
      auto unpacked = unpack_and_verify(member, digest_of(content), size);
      ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    }
  }
}

TEST(GzipMemberBound, ASizeNearTheLargestSaturates) {
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(gzip_member_bound(most), most);
  EXPECT_EQ(gzip_member_bound(most - 5), most);
  EXPECT_GT(gzip_member_bound(most / 2), most / 2);
}

// A real member given a name as long as it takes to reach the bound exactly,
// then one byte more: the first is the file, the second ends as damaged data
// however the body is cut, and the decoder takes no byte past the bound.
TEST(GzipMemberBound, AMemberOfTheBoundIsTakenAndOneByteLongerIsNot) {
  const std::string content = random_bytes(1000);
  const std::string digest = digest_of(content);
  const std::string plain = *publish::gzip_compress(content);
  const std::uint64_t bound = gzip_member_bound(content.size());
  const auto named = [&](std::uint64_t total) {
    std::string member = plain;
    member[3] = 0x08;  // FNAME
    member.insert(10, std::string(total - plain.size() - 1, 'n') + '\0');
    return member;
  };
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    for (std::uint64_t extra : {0, 1}) {
      const std::string member = named(bound + extra) + "bytes after the member";
      std::string unpacked;
      auto decoder = GzipContentDecoder::create(content.size(), append_to(unpacked));
      ASSERT_TRUE(decoder.ok());
      std::size_t fed = 0;
      while (fed < member.size() && decoder->wants_more()) {
        decoder->feed(std::string_view(member).substr(fed, piece));
        fed += piece;
      }
      auto verified = std::move(*decoder).finish(digest);
      if (extra == 0) {
        ASSERT_TRUE(verified.ok()) << verified.error();
        EXPECT_EQ(unpacked, content);
      } else {
        ASSERT_FALSE(verified.ok());
        EXPECT_EQ(verified.error(), "corrupt deflate stream");
        EXPECT_LE(fed, bound + piece);
      }
    }
  }
}

}  // namespace
}  // namespace valmorin
