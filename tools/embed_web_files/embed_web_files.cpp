// Build-time generator of the built-in web file table.
//
//   embed_web_files UI_ROOT LIST_FILE OUT_DIR [FUNCTION=SCRIPT_FILE]...
//
// Reads the explicit list of served files, refuses a listed file that is
// missing and a served file that is not listed, Brotli-compresses each one and
// writes into OUT_DIR: web_files.bin (the compressed streams back to back),
// web_files_data.S (which embeds that blob and each named script with .incbin)
// and web_files_table.cpp (the perfect-hash table and the script accessors).
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/web_file_hash.h"

namespace fs = std::filesystem;

namespace {

struct Input {
  std::string path;  // relative to the page root, with "/" separators
  std::string plain;
  std::string stored;
};

struct Script {
  std::string function;
  fs::path file;
};

[[noreturn]] void die(const std::string& message) {
  std::cerr << "embed_web_files: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) die("cannot write " + path.string());
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The files the page may be served: the top-level documents, scripts and
// styles, and everything below assets/ and audio/. tools/ and icons/ are not.
bool is_served(const std::string& path) {
  if (path.find('/') == std::string::npos) {
    return ends_with(path, ".html") || ends_with(path, ".css") || ends_with(path, ".js");
  }
  return path.rfind("assets/", 0) == 0 || path.rfind("audio/", 0) == 0;
}

std::vector<std::string> read_list(const fs::path& list_file) {
  std::istringstream in(read_file(list_file));
  std::vector<std::string> paths;
  std::set<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!is_served(line) || line.find("..") != std::string::npos) {
      die("listed file is outside the served files: " + line);
    }
    if (!seen.insert(line).second) die("file listed twice: " + line);
    paths.push_back(line);
  }
  if (paths.empty()) die("no file listed in " + list_file.string());
  return paths;
}

std::set<std::string> served_files_on_disk(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_regular_file()) {
      const std::string name = entry.path().filename().string();
      if (is_served(name)) found.insert(name);
    }
  }
  for (const char* folder : {"assets", "audio"}) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_directory()) found.insert(fs::relative(entry.path(), root).generic_string());
    }
  }
  return found;
}

std::string compress(const std::string& plain) {
  // Large files are the pictures and the music, which barely shrink: a lower
  // quality keeps the build quick where the best one would gain nothing.
  const int quality = plain.size() > (256u << 10) ? 5 : BROTLI_MAX_QUALITY;
  std::string stored(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t stored_size = stored.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &stored_size,
                             reinterpret_cast<std::uint8_t*>(stored.data()))) {
    return {};
  }
  stored.resize(stored_size);
  return stored;
}

void compress_all(std::vector<Input>& inputs) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i = next++; i < inputs.size(); i = next++) {
      inputs[i].stored = compress(inputs[i].plain);
      if (inputs[i].stored.empty()) failed = true;
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (unsigned i = 0; i < count; ++i) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  if (failed) die("Brotli compression failed");
}

struct Layout {
  std::uint64_t seed = 0;
  std::size_t slot_count = 0;
  std::vector<int> slot_of_input;
};

// Finds a seed for which every key lands in a slot of its own.
Layout perfect_hash(const std::vector<Input>& inputs) {
  std::size_t slot_count = 1;
  while (slot_count < 2 * inputs.size()) slot_count *= 2;
  for (;; slot_count *= 2) {
    std::vector<char> taken(slot_count);
    for (std::uint64_t seed = 0; seed < (1u << 20); ++seed) {
      std::fill(taken.begin(), taken.end(), 0);
      Layout layout{seed, slot_count, {}};
      bool clash = false;
      for (const Input& input : inputs) {
        const std::size_t slot = valmorin::web_file_slot("/" + input.path, seed, slot_count);
        if (taken[slot]) {
          clash = true;
          break;
        }
        taken[slot] = 1;
        layout.slot_of_input.push_back(static_cast<int>(slot));
      }
      if (!clash) return layout;
    }
  }
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string incbin_path(const fs::path& path) {
  const std::string text = fs::absolute(path).lexically_normal().string();
  if (text.find_first_of("\"\\\n") != std::string::npos) die("unusable path for .incbin: " + text);
  return "\"" + text + "\"";
}

std::string assembly(const fs::path& blob, const std::vector<Script>& scripts) {
  std::ostringstream s;
  s << "# Generated by embed_web_files. Do not edit.\n"
    << "  .section .rodata.valmorin_web_files,\"a\",@progbits\n"
    << "  .globl valmorin_web_files_blob\n"
    << "  .type valmorin_web_files_blob, @object\n"
    << "  .balign 16\n"
    << "valmorin_web_files_blob:\n"
    << "  .incbin " << incbin_path(blob) << "\n";
  for (const Script& script : scripts) {
    const std::string symbol = "valmorin_script_" + script.function;
    s << "  .globl " << symbol << "\n  .globl " << symbol << "_end\n"
      << symbol << ":\n"
      << "  .incbin " << incbin_path(script.file) << "\n"
      << symbol << "_end:\n";
  }
  s << "  .section .note.GNU-stack,\"\",@progbits\n";
  return s.str();
}

std::string table_source(const std::vector<Input>& inputs, const Layout& layout,
                         const std::vector<Script>& scripts) {
  std::vector<std::string> rows(layout.slot_count, "  {},\n");
  std::size_t offset = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    rows[static_cast<std::size_t>(layout.slot_of_input[i])] =
        "  {" + cpp_string("/" + inputs[i].path) + ", valmorin_web_files_blob + " + std::to_string(offset) +
        ", " + std::to_string(inputs[i].stored.size()) + ", " + std::to_string(inputs[i].plain.size()) + "},\n";
    offset += inputs[i].stored.size();
  }
  std::ostringstream s;
  s << "// Generated by embed_web_files. Do not edit.\n"
    << "#include <string_view>\n\n"
    << "#include \"config/page_scripts.h\"\n"
    << "#include \"config/web_files.h\"\n\n"
    << "extern \"C\" const unsigned char valmorin_web_files_blob[];\n";
  for (const Script& script : scripts) {
    s << "extern \"C\" const char valmorin_script_" << script.function << "[];\n"
      << "extern \"C\" const char valmorin_script_" << script.function << "_end[];\n";
  }
  s << "\nnamespace valmorin {\nnamespace {\n\nconstexpr WebFileEntry web_file_slots[" << layout.slot_count << "] = {\n";
  for (const std::string& row : rows) s << row;
  s << "};\n\n}  // namespace\n\n"
    << "constinit const WebFileTable UI_ASSETS{web_file_slots, " << layout.seed << "u};\n";
  for (const Script& script : scripts) {
    const std::string symbol = "valmorin_script_" + script.function;
    s << "\nstd::string_view " << script.function << "() {\n"
      << "  return std::string_view(" << symbol << ", static_cast<std::size_t>(" << symbol << "_end - " << symbol
      << "));\n}\n";
  }
  s << "\n}  // namespace valmorin\n";
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) die("usage: embed_web_files UI_ROOT LIST_FILE OUT_DIR [FUNCTION=SCRIPT_FILE]...");
  const fs::path root = argv[1];
  const fs::path list_file = argv[2];
  const fs::path out_dir = argv[3];
  std::vector<Script> scripts;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) die("bad script argument: " + arg);
    scripts.push_back({arg.substr(0, eq), arg.substr(eq + 1)});
    if (!fs::is_regular_file(scripts.back().file)) die("missing script: " + scripts.back().file.string());
  }

  const std::vector<std::string> listed = read_list(list_file);
  std::vector<std::string> missing;
  for (const std::string& path : listed) {
    if (!fs::is_regular_file(root / path)) missing.push_back(path);
  }
  const std::set<std::string> listed_set(listed.begin(), listed.end());
  std::vector<std::string> unlisted;
  for (const std::string& path : served_files_on_disk(root)) {
    if (!listed_set.count(path)) unlisted.push_back(path);
  }
  if (!missing.empty() || !unlisted.empty()) {
    for (const std::string& path : missing) std::cerr << "embed_web_files: listed but missing: " << path << "\n";
    for (const std::string& path : unlisted) {
      std::cerr << "embed_web_files: served but not listed in " << list_file.filename().string() << ": " << path
                << "\n";
    }
    return 1;
  }

  std::vector<Input> inputs;
  for (const std::string& path : listed) inputs.push_back({path, read_file(root / path), {}});
  compress_all(inputs);
  const Layout layout = perfect_hash(inputs);

  fs::create_directories(out_dir);
  std::string blob;
  for (const Input& input : inputs) blob += input.stored;
  write_file(out_dir / "web_files.bin", blob);
  write_file(out_dir / "web_files_data.S", assembly(out_dir / "web_files.bin", scripts));
  write_file(out_dir / "web_files_table.cpp", table_source(inputs, layout, scripts));
  return 0;
}
