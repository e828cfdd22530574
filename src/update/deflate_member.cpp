#include "update/deflate_member.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "update/zlib_fault.h"

namespace valmorin {

namespace {

constexpr std::size_t HISTORY = 32 * 1024;  // the farthest a deflate distance reaches
// A block that took fewer input bytes than this hands the rest of the member
// to zlib: starting ISA-L on a block (its tables, the history) costs about
// what zlib takes to decode this much, so short blocks, a hostile stream's
// above all, cost no more than zlib alone would.
constexpr std::size_t SHORT_BLOCK = 4 * 1024;
// One call's input, below both inflaters' 32-bit counts.
constexpr std::size_t LARGEST_STEP = std::size_t{1} << 30;

}  // namespace

struct DeflateMember::State {
  enum class Stage { block_start, fast, slow, trailer, ended };

  z_stream zlib{};  // raw deflate: checks each header, or decodes the rest
  bool zlib_open = false;
  // Left uninitialised: isal_inflate_init and isal_inflate_reset set what it
  // reads, and zeroing some 150 KiB for every file cost a game of small
  // files dearly.
  inflate_state isal;

  // zlib decodes until the history is full, and all of a member of short blocks.
  Stage stage = Stage::slow;
  bool zlib_only = false;
  // Where the next block (or the trailer) starts: a few bits of a byte, then
  // these bytes, then the input.
  unsigned partial_count = 0;
  unsigned partial = 0;
  std::string carry;
  // What of `carry` each inflater has yet to take in the current block.
  std::string zlib_carry;
  std::string isal_carry;
  bool header_checked = false;
  bool last_block = false;
  std::size_t block_input = 0;

  std::uint32_t crc = 0;
  std::uint32_t total = 0;  // modulo 2^32, as the trailer has it
  std::array<unsigned char, 2 * HISTORY> history;
  std::size_t history_size = 0;
  std::string trailer;

  ~State() {
    if (zlib_open) inflateEnd(&zlib);
  }

  void remember(const unsigned char* data, std::size_t size) {
    crc = crc32_gzip_refl(crc, data, size);
    total += static_cast<std::uint32_t>(size);
    if (size >= HISTORY) {
      std::memcpy(history.data(), data + size - HISTORY, HISTORY);
      history_size = HISTORY;
      return;
    }
    if (history_size + size > history.size()) {
      const std::size_t keep = HISTORY - size;
      std::memmove(history.data(), history.data() + history_size - keep, keep);
      history_size = keep;
    }
    std::memcpy(history.data() + history_size, data, size);
    history_size += size;
  }
  const unsigned char* dictionary() const { return history.data() + history_size - dictionary_size(); }
  std::size_t dictionary_size() const { return std::min(history_size, HISTORY); }

  // The source an inflater reads next: its carried bytes, then the input.
  static std::string_view source(const std::string& carried, std::string_view input) {
    return carried.empty() ? input.substr(0, LARGEST_STEP) : std::string_view(carried);
  }
  static void taken(std::string& carried, std::string_view& input, std::size_t count) {
    if (!carried.empty()) {
      carried.erase(0, count);
    } else {
      input.remove_prefix(count);
    }
  }

  // What ISA-L left after the block it ended: the bits it had loaded and
  // not used, then its carried bytes.
  void carry_after_isal() {
    const auto bits = static_cast<unsigned>(isal.read_in_length);
    partial_count = bits % 8;
    partial = static_cast<unsigned>(isal.read_in & ((1u << partial_count) - 1));
    std::string next;
    for (unsigned i = 0; i < bits / 8; ++i) {
      next.push_back(static_cast<char>((isal.read_in >> (partial_count + 8 * i)) & 0xff));
    }
    carry = next + isal_carry;
    isal_carry.clear();
  }
};

DeflateMember::DeflateMember(Passkey) : state_(std::make_unique_for_overwrite<State>()) {}
DeflateMember::~DeflateMember() = default;

Result<std::unique_ptr<DeflateMember>> DeflateMember::create() {
  auto member = std::make_unique<DeflateMember>(Passkey{});
  State& s = *member->state_;
  // -MAX_WBITS: raw deflate, the gzip wrapper being read elsewhere.
  if (inflateInit2(&s.zlib, -MAX_WBITS) != Z_OK) return fail("out of memory");
  s.zlib_open = true;
  isal_inflate_init(&s.isal);
  return member;
}

DeflateMember::Step DeflateMember::step(std::string_view& input, std::size_t room) {
  State& s = *state_;
  Step step;
  const auto failed = [&step](std::string why) {
    step.outcome = Outcome::fault;
    step.fault = std::move(why);
    return step;
  };
  room = std::min(room, OUTPUT_SIZE);

  switch (s.stage) {
    case State::Stage::block_start: {
      // ISA-L must stop at the end of this block, where zlib checks the next
      // header: the block is made to look like the last one (its first bit).
      // The carried bytes go into its bit buffer, not in as input of their
      // own: ISA-L builds its faster tables only with plenty of input in view.
      std::uint64_t first_bits = s.partial;
      int first_count = static_cast<int>(s.partial_count);
      std::string isal_carry = s.carry;
      std::string_view isal_input = input;
      std::size_t loaded = 0;
      for (; loaded < isal_carry.size() && first_count + 8 <= 56; ++loaded, first_count += 8) {
        first_bits |= std::uint64_t{static_cast<unsigned char>(isal_carry[loaded])} << first_count;
      }
      isal_carry.erase(0, loaded);
      if (first_count == 0) {
        if (isal_input.empty()) {
          step.outcome = Outcome::needs_input;
          return step;
        }
        first_bits = static_cast<unsigned char>(isal_input.front());
        isal_input.remove_prefix(1);
        first_count = 8;
      }
      input = isal_input;
      inflateReset(&s.zlib);
      if (s.partial_count > 0) inflatePrime(&s.zlib, static_cast<int>(s.partial_count), static_cast<int>(s.partial));
      // What zlib has to read: the whole block start, the first byte too.
      s.zlib_carry = s.carry;
      if (s.partial_count == 0 && s.carry.empty()) s.zlib_carry.push_back(static_cast<char>(first_bits));
      isal_inflate_reset(&s.isal);
      if (s.dictionary_size() > 0) {
        isal_inflate_set_dict(&s.isal, const_cast<unsigned char*>(s.dictionary()),
                              static_cast<std::uint32_t>(s.dictionary_size()));
      }
      s.isal.read_in = first_bits | 1u;
      s.isal.read_in_length = first_count;
      s.isal_carry = std::move(isal_carry);
      s.carry.clear();
      s.header_checked = false;
      s.block_input = 0;
      s.stage = State::Stage::fast;
      return step;
    }

    case State::Stage::fast: {
      if (!s.header_checked) {
        // zlib reads the header first, over the bytes ISA-L is about to take
        // (its carried ones hold ISA-L's): ISA-L decodes nothing of a block
        // before its header is whole, and by then zlib has seen it whole.
        std::string_view zlib_input = s.isal_carry.empty() ? input : std::string_view();
        unsigned char none = 0;
        for (;;) {
          const std::string_view from = State::source(s.zlib_carry, zlib_input);
          if (from.empty()) break;
          s.zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(from.data()));
          s.zlib.avail_in = static_cast<uInt>(from.size());
          s.zlib.next_out = &none;
          s.zlib.avail_out = 0;
          const int rc = inflate(&s.zlib, Z_TREES);
          State::taken(s.zlib_carry, zlib_input, from.size() - s.zlib.avail_in);
          if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) return failed(zlib_fault_text(s.zlib.msg));
          if (rc == Z_MEM_ERROR) return failed("out of memory");
          if ((s.zlib.data_type & 256) != 0) {
            s.header_checked = true;
            s.last_block = (s.zlib.data_type & 64) != 0;
            break;
          }
          if (s.zlib.avail_in != 0) return failed("corrupt deflate stream");
        }
      }
      const std::string_view from = State::source(s.isal_carry, input);
      s.isal.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(from.data()));
      s.isal.avail_in = static_cast<std::uint32_t>(from.size());
      s.isal.next_out = output_.data();
      s.isal.avail_out = static_cast<std::uint32_t>(room);
      const int rc = isal_inflate(&s.isal);
      const std::size_t used = from.size() - s.isal.avail_in;
      State::taken(s.isal_carry, input, used);
      s.block_input += used;
      step.produced = room - s.isal.avail_out;
      s.remember(output_.data(), step.produced);
      if (rc < 0) return failed("corrupt deflate stream");
      if (s.isal.block_state == ISAL_BLOCK_FINISH) {
        // A header is checked before any of its block is decoded.
        if (!s.header_checked) return failed("corrupt deflate stream");
        s.carry_after_isal();
        if (s.last_block) {
          s.stage = State::Stage::trailer;
        } else if (s.block_input < SHORT_BLOCK) {
          s.zlib_only = true;
          inflateReset(&s.zlib);
          if (s.dictionary_size() > 0) {
            inflateSetDictionary(&s.zlib, s.dictionary(), static_cast<uInt>(s.dictionary_size()));
          }
          if (s.partial_count > 0) inflatePrime(&s.zlib, static_cast<int>(s.partial_count), static_cast<int>(s.partial));
          s.zlib_carry = std::move(s.carry);
          s.carry.clear();
          s.stage = State::Stage::slow;
        } else {
          s.stage = State::Stage::block_start;
        }
        return step;
      }
      if (s.isal_carry.empty() && input.empty() && step.produced < room) step.outcome = Outcome::needs_input;
      return step;
    }

    case State::Stage::slow: {
      const std::string_view from = State::source(s.zlib_carry, input);
      s.zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(from.data()));
      s.zlib.avail_in = static_cast<uInt>(from.size());
      s.zlib.next_out = output_.data();
      s.zlib.avail_out = static_cast<uInt>(room);
      // Z_BLOCK: back at each block's end, where ISA-L may take over.
      const int rc = inflate(&s.zlib, Z_BLOCK);
      const std::size_t used = from.size() - s.zlib.avail_in;
      // The last byte taken, while it is still there to be read.
      const unsigned last_byte = used > 0 ? static_cast<unsigned char>(from[used - 1]) : 0;
      State::taken(s.zlib_carry, input, used);
      step.produced = room - s.zlib.avail_out;
      s.remember(output_.data(), step.produced);
      if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) return failed(zlib_fault_text(s.zlib.msg));
      if (rc == Z_MEM_ERROR) return failed("out of memory");
      if (rc == Z_STREAM_END) {
        // The unused bits of zlib's last byte are padding: the trailer
        // starts at the next byte.
        s.partial_count = 0;
        s.carry = std::move(s.zlib_carry);
        s.zlib_carry.clear();
        s.stage = State::Stage::trailer;
        return step;
      }
      // At a block's end (not the last one's, after which zlib reads on to
      // the end) no more than seven bits of the last byte taken are left,
      // its highest ones. Before a full history, every distance is zlib's to
      // check: ISA-L is not asked to refuse one reaching before the start.
      const bool between_blocks = (s.zlib.data_type & 128) != 0 && (s.zlib.data_type & 64) == 0;
      if (between_blocks && !s.zlib_only && s.history_size >= HISTORY && used > 0) {
        s.partial_count = static_cast<unsigned>(s.zlib.data_type & 7);
        s.partial = s.partial_count == 0 ? 0 : last_byte >> (8 - s.partial_count);
        s.carry = std::move(s.zlib_carry);
        s.zlib_carry.clear();
        s.stage = State::Stage::block_start;
        return step;
      }
      // Stopped at a block's end, zlib may still hold the next header's first
      // bits: only a call without them in reach waits for input.
      if (s.zlib_carry.empty() && input.empty() && step.produced < room && (s.zlib.data_type & 128) == 0) {
        step.outcome = Outcome::needs_input;
      }
      return step;
    }

    case State::Stage::trailer: {
      // The bits left of the last block's byte are padding. The CRC is
      // compared as soon as it is whole, the length after it, as zlib does.
      s.partial_count = 0;
      while (s.trailer.size() < 8) {
        const std::string_view from = State::source(s.carry, input);
        if (from.empty()) {
          step.outcome = Outcome::needs_input;
          return step;
        }
        const std::size_t count = std::min<std::size_t>(4 - s.trailer.size() % 4, from.size());
        s.trailer.append(from.substr(0, count));
        State::taken(s.carry, input, count);
        if (s.trailer.size() % 4 != 0) continue;
        std::uint32_t word = 0;
        for (std::size_t i = s.trailer.size(); i > s.trailer.size() - 4; --i) {
          word = (word << 8) | static_cast<unsigned char>(s.trailer[i - 1]);
        }
        if (word != (s.trailer.size() == 4 ? s.crc : s.total)) {
          return failed("corrupt gzip stream does not have a matching checksum");
        }
      }
      s.stage = State::Stage::ended;
      step.outcome = Outcome::ended;
      return step;
    }

    case State::Stage::ended:
      step.outcome = Outcome::ended;
      return step;
  }
  return step;
}

}  // namespace valmorin
