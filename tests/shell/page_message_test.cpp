#include "shell/page_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/source_files.h"

namespace valmorin {
namespace {

// The wrapper's envelope around the bytes of a picture.
const std::string HEAD = R"({"kind":"shell","op":"image.from_bytes","args":{"bytes":")";
const std::string TAIL = R"("}})";

// A message of exactly `bytes` bytes.
std::string message_of_length(std::size_t bytes) {
  return HEAD + std::string(bytes - HEAD.size() - TAIL.size(), 'A') + TAIL;
}

// A message whose array holds `items` zeros.
std::string message_with_zeros(std::size_t items) {
  std::string text = R"({"kind":"shell","op":"image.new","args":{"rgba":[)";
  for (std::size_t i = 0; i < items; ++i) text += i == 0 ? "0" : ",0";
  return text + R"(],"width":1,"height":1}})";
}

TEST(PageMessage, ItsLengthIsBoundedToTheByte) {
  const struct {
    std::size_t bytes;
    bool taken;
  } cases[] = {
      {MAX_PAGE_MESSAGE_BYTES - 1, true},
      {MAX_PAGE_MESSAGE_BYTES, true},
      {MAX_PAGE_MESSAGE_BYTES + 1, false},
      {MAX_PAGE_MESSAGE_BYTES + 4096, false},
  };
  for (const auto& c : cases) {
    const auto read = read_page_message(message_of_length(c.bytes));
    EXPECT_EQ(static_cast<bool>(read), c.taken) << c.bytes;
    if (read) {
      EXPECT_EQ((*read)["args"]["bytes"].get_ref<const WipingString&>().size(), c.bytes - HEAD.size() - TAIL.size()) << c.bytes;
    } else {
      EXPECT_EQ(read.error(), PAGE_MESSAGE_TOO_LARGE) << c.bytes;
    }
  }
}

TEST(PageMessage, TheLargestPictureAGrantedOperationTakesFitsInTheBound) {
  // 16 Mio as Base64 in the wrapper's envelope.
  const std::size_t base64 = 4 * ((std::size_t{16} << 20) + 2) / 3;
  EXPECT_TRUE(read_page_message(message_of_length(base64 + HEAD.size() + TAIL.size())) ? true : false);
}

TEST(PageMessage, ManySmallValuesAreRefusedBeforeAnyIsBuilt) {
  // Besides the zeros, the envelope opens two objects and the array, and
  // separates its members by four commas; the first zero follows the bracket.
  const std::size_t envelope = 7;
  const struct {
    std::size_t zeros;
    bool taken;
  } cases[] = {
      {MAX_PAGE_MESSAGE_VALUES - envelope, true},
      {MAX_PAGE_MESSAGE_VALUES - envelope + 1, false},
      {12'000'000 / 2, false},  // far under the byte bound: 12 MB
  };
  for (const auto& c : cases) {
    const auto read = read_page_message(message_with_zeros(c.zeros));
    EXPECT_EQ(static_cast<bool>(read), c.taken) << c.zeros;
    if (read) {
      EXPECT_EQ((*read)["args"]["rgba"].size(), c.zeros);
    } else {
      EXPECT_EQ(read.error(), PAGE_MESSAGE_TOO_COMPLEX) << c.zeros;
    }
  }
}

TEST(PageMessage, CommasAndBracketsInsideTextsAreNoValues) {
  const std::string inside(MAX_PAGE_MESSAGE_VALUES * 2, ',');
  for (const std::string& text : {std::string(R"({"kind":"invoke","cmd":"status","args":{"a":")") + inside + R"("}})",
                                  std::string(R"({"kind":"invoke","cmd":"status","args":{"a":"\"[{)") + inside +
                                      R"(\\"}})"}) {
    const auto read = read_page_message(text);
    ASSERT_TRUE(static_cast<bool>(read)) << read.error();
    EXPECT_EQ((*read)["cmd"], "status");
  }
}

TEST(PageMessage, AnythingButAJsonObjectIsUnreadable) {
  for (const char* text : {"", "{", "[]", "\"status\"", "12", "null", R"({"kind":"invoke"} x)", "\xff"}) {
    const auto read = read_page_message(text);
    ASSERT_FALSE(static_cast<bool>(read)) << text;
    EXPECT_EQ(read.error(), PAGE_MESSAGE_UNREADABLE) << text;
  }
}

// A number too small for a double is zero, as the page's own engine reads it;
// one too large for any is no message.
TEST(PageMessage, ANumberTooSmallIsZeroAndOneTooLargeIsUnreadable) {
  const auto small = read_page_message(R"({"kind":"invoke","cmd":"status","args":{"x":-1e-400}})");
  ASSERT_TRUE(static_cast<bool>(small)) << small.error();
  const double x = (*small)["args"]["x"].get<double>();
  EXPECT_EQ(x, 0.0);
  EXPECT_TRUE(std::signbit(x));
  const auto large = read_page_message(R"({"kind":"invoke","cmd":"status","args":{"x":1e400}})");
  ASSERT_FALSE(static_cast<bool>(large));
  EXPECT_EQ(large.error(), PAGE_MESSAGE_UNREADABLE);
}

TEST(PageMessage, EscapedTextsAreReadAsThePageWroteThem) {
  // The wrapper writes every character beyond ASCII as an escape.
  const auto read = read_page_message(
      R"({"kind":"invoke","cmd":"account_login","args":{"password":"\u041f\u0430\ud801\udc37"}})");
  ASSERT_TRUE(static_cast<bool>(read)) << read.error();
  EXPECT_EQ((*read)["args"]["password"].get_ref<const WipingString&>(), "Па\xf0\x90\x90\xb7");
}

// The page API wrapper refuses some messages before the engine carries them:
// with the launcher's own bound and texts, or the page would be told one thing
// and the launcher hold another.
TEST(PageMessage, ThePageWrapperRefusesWithTheLaunchersOwnBoundAndTexts) {
  const std::string wrapper = test::read_source("config/page_api.js");
  ASSERT_FALSE(wrapper.empty());
  const std::string bound = "var MAX_MESSAGE_BYTES = " + std::to_string(MAX_PAGE_MESSAGE_BYTES) + ";";
  EXPECT_NE(wrapper.find(bound), std::string::npos) << bound;
  for (const char* text : {PAGE_MESSAGE_TOO_LARGE, PAGE_MESSAGE_UNREADABLE, PAGE_MESSAGES_WAITING}) {
    EXPECT_NE(wrapper.find(std::string("\"") + text + "\""), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace valmorin
