// The picture decoder's CPU time, median of 9 runs, on the page's largest
// picture, on the largest picture allowed (noise, 16 bits, interlaced: the
// most work a picture may ask) and on hostile pictures, beside gdk-pixbuf
// decoding the same bytes. Run it as build/bench/png_decode_bench.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/png_decoder.h"
#include "shell/png_fixture.h"

namespace {

using valmorin::test::Bytes;

// Runs work the given number of times, timing process CPU with std::clock, and returns the middle
// of the sorted times (index 4 of 9); ok stays true only if every run returned true. runs must be
// at least one, since the middle element is read.
double median_cpu_ms(int runs, const std::function<bool()>& work, bool& ok) {
  std::vector<double> times;
  ok = true;
  for (int i = 0; i < runs; ++i) {
    const std::clock_t start = std::clock();
    ok &= work();
    times.push_back(1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

bool with_gdk_pixbuf(const Bytes& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  // Close runs even after a failed write; only a loader whose write and close both succeeded and
  // that produced a pixbuf counts as taking the picture.
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  const bool ok = written && closed && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr;
  g_object_unref(loader);
  return ok;
}

Bytes largest_allowed() {
  // A fixed seed gives the same noise on each run.
  std::mt19937 random(7);
  Bytes raw;
  // Start column, start row and steps of the seven interlace passes; sizes round up, so pass 0 is
  // (1024 + 7) / 8 = 128 pixels wide and pass 6 is (1024 - 1 + 1) / 2 = 512 rows high.
  constexpr unsigned X0[] = {0, 4, 0, 2, 0, 1, 0}, DX[] = {8, 8, 4, 4, 2, 2, 1};
  constexpr unsigned Y0[] = {0, 0, 4, 0, 2, 0, 1}, DY[] = {8, 8, 8, 4, 4, 2, 2};
  for (int pass = 0; pass < 7; ++pass) {
    const unsigned width = (1024 - X0[pass] + DX[pass] - 1) / DX[pass];
    const unsigned height = (1024 - Y0[pass] + DY[pass] - 1) / DY[pass];
    for (unsigned y = 0; y < height; ++y) {
      // Each row is one filter-type byte cycling 0 to 4, then 8 random bytes per pixel, as 16-bit
      // RGBA needs.
      raw.push_back(static_cast<std::uint8_t>(y % 5));
      for (unsigned x = 0; x < width * 8; ++x) raw.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  return valmorin::test::png_file(1024, 1024, 16, 6, 1, raw);
}

// One pixel, with a compressed text before its image data or after it.
Bytes with_compressed_text(std::size_t packed, bool after) {
  // The keyword, its terminating zero and a zero compression-method byte come before the
  // compressed text.
  Bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  const Bytes bomb = valmorin::test::zlib_bomb(packed);
  text.insert(text.end(), bomb.begin(), bomb.end());
  if (!after) return valmorin::test::png_file(1, 1, 8, 0, 0, {0, 0}, {valmorin::test::Chunk{"zTXt", text}});
  Bytes file = valmorin::test::png_file(1, 1, 8, 0, 0, {0, 0});
  Bytes chunk;
  valmorin::test::append_chunk(chunk, "zTXt", text);
  // The last 12 bytes are the empty IEND chunk, so the text lands after the image data and before
  // IEND.
  file.insert(file.end() - 12, chunk.begin(), chunk.end());  // before IEND
  return file;
}

}  // namespace

int main() {
  auto hero = valmorin::platform::read_whole_file(std::string(VALMORIN_UI_DIR) + "/assets/hero.png");
  if (!hero) {
    std::fprintf(stderr, "cannot read the page's picture: %s\n", hero.error().c_str());
    return 1;
  }
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"the page's largest picture, 1430 x 405", Bytes(hero->begin(), hero->end())},
      {"the largest allowed: 1024 x 1024 noise, 16-bit RGBA, interlaced", largest_allowed()},
      {"a compressed text of 1 MiB (inflates to 1 GiB)", with_compressed_text(1 << 20, false)},
      {"a compressed text of 15 MiB (inflates to 15 GiB)", with_compressed_text(15 << 20, false)},
      {"the same after the image data, 1 MiB", with_compressed_text(1 << 20, true)},
  };
  std::printf("CPU time, median of 9 runs (ms)        %10s %12s\n", "decoder", "gdk-pixbuf");
  for (const Case& c : cases) {
    bool ok = false, reference_ok = false;
    // Both decoders get the same bytes; a refusal is printed beside its time, which still counts.
    const double ours = median_cpu_ms(9, [&] { return valmorin::decode_png(c.bytes).ok(); }, ok);
    std::printf("%-68s\n  %-36s %10.1f", c.what, ok ? "taken" : "refused", ours);
    const double theirs = median_cpu_ms(9, [&] { return with_gdk_pixbuf(c.bytes); }, reference_ok);
    std::printf(" %12.1f%s\n", theirs, reference_ok ? "" : " (refused)");
  }
  return 0;
}
