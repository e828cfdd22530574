// The shell operations of the grant table, walked in the real page, and the
// page's faces on Linux.
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <utility>
#include <vector>
#include <string>

#include "common/base64.h"
#include "config/page_grants.h"
#include "e2e/real_window.h"
#include "platform/files.h"
#include "../shell/png_fixture.h"

namespace valmorin::e2e {
namespace {

// The walking script with the grant table written above it.
std::string walking_script(const std::filesystem::path& folder) {
  std::string granted = "const GRANTED = [";
  for (const GrantArea& area : page_grants()) {
    for (std::string_view op : area.operations) granted += "\"" + std::string(op) + "\",";
  }
  granted += "];\n";
  auto walk = platform::read_whole_file(std::string(VALMORIN_E2E_SCRIPTS) + "/walk_operations.js");
  EXPECT_TRUE(walk.ok());
  const std::filesystem::path script = folder / "walk.js";
  std::ofstream(script) << granted << (walk ? *walk : std::string());
  return script.string();
}

TEST_F(RealWindow, EveryGrantedOperationAnswersAndEveryOtherNameIsRefused) {
  ChildProcess launcher = start_loaded(walking_script(home_.path()));
  // About 20 s on a quiet machine; a loaded one has taken three times that.
  EXPECT_EQ(launcher.wait_for_exit(120s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS");
}

std::string big_endian(std::uint32_t value) {
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                     static_cast<char>(value)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string typed = type + data;
  return big_endian(static_cast<std::uint32_t>(data.size())) + typed +
         big_endian(static_cast<std::uint32_t>(
             ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::string deflated(const std::string& raw) {
  std::string packed(::compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf packed_size = static_cast<uLongf>(packed.size());
  EXPECT_EQ(::compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                        reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9),
            Z_OK);
  packed.resize(packed_size);
  return packed;
}

// A grey PNG, one bit a pixel, whose header claims width x height over the
// image data given as it is.
std::string grey_png(std::uint32_t width, std::uint32_t height, const std::string& image_data) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         png_chunk("IHDR", big_endian(width) + big_endian(height) + std::string{1, 0, 0, 0, 0}) +
         png_chunk("IDAT", image_data) + png_chunk("IEND", "");
}

// Rows of black pixels, each with its filter byte.
std::string black_rows(std::uint32_t width, std::uint32_t rows, char filter = 0) {
  std::string raw;
  for (std::uint32_t y = 0; y < rows; ++y) raw += filter + std::string((width + 7) / 8, '\0');
  return raw;
}

// A black PNG of any size in a few bytes: every row alike.
std::string black_png(std::uint32_t width, std::uint32_t height) {
  return grey_png(width, height, deflated(black_rows(width, height)));
}

std::string json_text(const std::string& text) { return "\"" + text + "\""; }  // the test's own paths

TEST_F(RealWindow, NoImageOperationHoldsTheWindowOrTakesAnImageTooLarge) {
  const std::filesystem::path folder = home_.path() / "images";
  std::filesystem::create_directories(folder);
  const auto pipe = folder / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto heavy = folder / "heavy.png";
  std::ofstream(heavy).close();
  std::filesystem::resize_file(heavy, (16 << 20) + 1);  // sparse: costs no disk
  const std::string large = black_png(4000, 4000);
  ASSERT_LT(large.size(), 10000u);
  ASSERT_TRUE(platform::write_whole_file(folder / "large.png", large).ok());
  ASSERT_TRUE(platform::write_whole_file(folder / "over.png", black_png(1024, 1025)).ok());
  ASSERT_TRUE(platform::write_whole_file(folder / "at.png", black_png(1024, 1024)).ok());
  ASSERT_TRUE(platform::write_whole_file(folder / "drawing.svg",
                                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40000\" height=\"40000\">"
                                         "<rect width=\"40000\" height=\"40000\" fill=\"red\"/></svg>")
                  .ok());
  std::string bytes = "[";
  for (unsigned char byte : large) bytes += std::to_string(byte) + ",";
  bytes.back() = ']';

  const std::filesystem::path script = folder / "limits.js";
  auto limits = platform::read_whole_file(std::string(VALMORIN_E2E_SCRIPTS) + "/image_limits.js");
  ASSERT_TRUE(limits.ok()) << limits.error();
  std::ofstream(script) << "const IMAGES = {pipe: " << json_text(pipe) << ", heavy: " << json_text(heavy)
                        << ", large: " << json_text(folder / "large.png") << ", largeBytes: " << bytes
                        << ", overLimit: " << json_text(folder / "over.png") << ", atLimit: "
                        << json_text(folder / "at.png") << ", drawing: " << json_text(folder / "drawing.svg")
                        << "};\n"
                        << *limits;
  ChildProcess launcher = start_loaded(script.string());
  EXPECT_EQ(launcher.wait_for_exit(120s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS");
}

// The most memory the launcher's process has held so far, from the kernel.
std::uint64_t peak_memory_bytes(pid_t pid) {
  auto status = platform::read_whole_file("/proc/" + std::to_string(pid) + "/status");
  EXPECT_TRUE(status.ok());
  const auto at = status ? status->find("VmHWM:") : std::string::npos;
  return at == std::string::npos ? 0 : std::stoull(status->substr(at + 6)) * 1024;
}

std::string svg_with(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" "
         "height=\"64\">" + body + "</svg>";
}

// Pictures that decoders have been made to crash on, or to work on for
// minutes to hours.
std::vector<std::pair<std::string, std::string>> hostile_files() {
  std::string chain = "<rect id=\"u0\" width=\"1\" height=\"1\"/>";
  for (int i = 1; i < 100000; ++i) {
    chain += "<use id=\"u" + std::to_string(i) + "\" xlink:href=\"#u" + std::to_string(i - 1) + "\"/>";
  }
  std::string kernel;
  for (int i = 0; i < 2500; ++i) kernel += "1 ";
  const auto filtered = [](const std::string& filter) {
    return svg_with("<filter id=\"f\">" + filter + "</filter><rect width=\"64\" height=\"64\" filter=\"url(#f)\"/>");
  };
  // One grey pixel after a compressed text that inflates to about 15 GiB.
  const test::Bytes bomb = test::zlib_bomb(15 << 20);
  EXPECT_GE(bomb.size(), (15u << 20) - 2048);
  test::Bytes text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  text.insert(text.end(), bomb.begin(), bomb.end());
  const test::Bytes inflating = test::png_file(1, 1, 8, 0, 0, {0, 0}, {test::Chunk{"zTXt", text}});
  // A progressive JPEG's start, then the same scan over and over.
  std::string scans("\xff\xd8\xff\xc2\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00", 15);
  for (int i = 0; i < 1400000; ++i) scans += std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x00\x10\x00", 11);
  scans += "\xff\xd9";
  return {
      {"chainedUses.svg", svg_with(chain)},
      {"convolution.svg", filtered("<feConvolveMatrix order=\"50\" kernelMatrix=\"" + kernel + "\"/>")},
      {"turbulence.svg", filtered("<feTurbulence baseFrequency=\"0.05\" numOctaves=\"1000000\"/>")},
      {"inflatingText.png", std::string(inflating.begin(), inflating.end())},
      {"manyScans.jpg", scans},
  };
}

TEST_F(RealWindow, HostilePicturesAndMessagesAreRefusedBeforeTheyHoldTheWindowOrTheMemory) {
  const std::filesystem::path folder = home_.path() / "hostile";
  std::filesystem::create_directories(folder);
  const std::string whole = black_png(100, 100);
  const std::pair<const char*, std::string> pictures[] = {
      {"huge", grey_png(65535, 65535, deflated(std::string(100, '\0')))},
      {"big", grey_png(8192, 8192, deflated(std::string(100, '\0')))},
      {"cut", whole.substr(0, 60)},
      {"rowShort", grey_png(100, 100, deflated(black_rows(100, 99)))},
      {"noEnd", whole.substr(0, whole.size() - 12)},
      {"brokenData", grey_png(100, 100, "\x78\xda\xff\xff\xff\xff")},
      {"badFilter", grey_png(100, 100, deflated(black_rows(100, 100, 7)))},
      {"atLimit", black_png(1024, 1024)},
      {"small", whole},
  };
  std::string written = "const PICTURES = {";
  for (const auto& [name, bytes] : pictures) {
    ASSERT_LT(bytes.size(), 10000u) << name;
    const auto path = folder / (std::string(name) + ".png");
    ASSERT_TRUE(platform::write_whole_file(path, bytes).ok());
    written += std::string(name) + ": {path: " + json_text(path) + ", base64: \"" +
               base64_encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) +
               "\"},";
  }
  // Pictures read from their files only: too large to pass through the script.
  written += "};\nconst FILES = {";
  for (const auto& [name, bytes] : hostile_files()) {
    ASSERT_LE(bytes.size(), std::size_t{16} << 20) << name;
    const auto path = folder / name;
    ASSERT_TRUE(platform::write_whole_file(path, bytes).ok());
    written += std::string(name.substr(0, name.find('.'))) + ": " + json_text(path) + ",";
  }
  const std::filesystem::path script = folder / "hostile.js";
  auto hostile = platform::read_whole_file(std::string(VALMORIN_E2E_SCRIPTS) + "/hostile_pictures.js");
  ASSERT_TRUE(hostile.ok()) << hostile.error();
  std::ofstream(script) << written << "};\n" << *hostile;

  ChildProcess launcher = start_loaded(script.string());
  // The peak memory at each step the page reaches; the page goes on at Shift.
  // About two seconds in all on a quiet machine; the old decoding took minutes.
  std::vector<std::uint64_t> peaks;
  for (const char* step : {"ready", "pictures", "paths", "bytes", "messages"}) {
    if (!launcher.wait_for_line(std::string("valmorin-test-step: ") + step, 300s)) break;
    peaks.push_back(peak_memory_bytes(launcher.pid()));
    press_shift_in_main_window();
  }
  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS");
  ASSERT_EQ(peaks.size(), 5u) << launcher.output();
  std::printf("peak memory: %llu MiB ready, %llu MiB after the pictures, %llu MiB after the floods of paths, "
              "%llu MiB after that of bytes, %llu MiB after the messages\n",
              static_cast<unsigned long long>(peaks[0] >> 20), static_cast<unsigned long long>(peaks[1] >> 20),
              static_cast<unsigned long long>(peaks[2] >> 20), static_cast<unsigned long long>(peaks[3] >> 20),
              static_cast<unsigned long long>(peaks[4] >> 20));
  // The pictures at the limit are taken whole: their pixels, and the engine's
  // copies of the answer that carries them, come on top of the decoding.
  EXPECT_LE(peaks[1] - peaks[0], std::uint64_t{96} << 20)
      << "pictures: peak memory from " << (peaks[0] >> 20) << " MiB to " << (peaks[1] >> 20) << " MiB";
  // The engine copies a message into the launcher, as UTF-16, before the
  // launcher can look at it: about 50 MiB for a message just over the bound,
  // which is the engine's and not the launcher's to spare.
  // The calls waiting for the image worker are bounded, and it reads one
  // file at a time.
  EXPECT_LE(peaks[2], std::uint64_t{512} << 20) << "flood of paths: peak memory " << (peaks[2] >> 20) << " MiB";
  // Calls are bodies the launcher reads as it goes, and what waits for the
  // image worker is bounded by its bytes.
  EXPECT_LE(peaks[3], std::uint64_t{512} << 20) << "flood of bytes: peak memory " << (peaks[3] >> 20) << " MiB";
  EXPECT_LE(peaks[4] - peaks[3], std::uint64_t{128} << 20)
      << "messages: peak memory from " << (peaks[3] >> 20) << " MiB to " << (peaks[4] >> 20) << " MiB";
}

TEST_F(RealWindow, AMenuItemChosenInTheWindowMenuBarReachesThePage) {
  ChildProcess launcher = start_loaded("window_menu_action.js");
  // F10 opens the bar once the page has set it; pressed once, as a second
  // choice would flip the item back.
  ASSERT_TRUE(launcher.wait_for_line("valmorin-test-step: menu-set", 60s)) << launcher.output();
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", main_window(), "key", "F10", "sleep", "0.5", "key", "Down",
            "Return"});
  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS [\"musique\"] false");
}

TEST_F(RealWindow, TheBuiltInTrackTitleFitsItsBox) {
  ChildProcess launcher = start_loaded("track_title_fits.js");
  EXPECT_EQ(launcher.wait_for_exit(30s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS");
}

}  // namespace
}  // namespace valmorin::e2e
