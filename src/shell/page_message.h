#pragma once
// One message of the page: the JSON text of a call, as the page API wrapper
// writes it. Its length is known before anything reads it, and a message that
// a granted operation cannot need is refused before it is read.
#include <cstddef>
#include <string_view>

#include "common/result.h"
#include "common/wiping_json.h"

namespace valmorin {

// The largest message a granted operation needs is image.from_bytes of the
// largest picture file taken (16 Mio), as Base64: 22,369,624 characters and an
// envelope of some sixty. The bound leaves 170 kB more.
inline constexpr std::size_t MAX_PAGE_MESSAGE_BYTES = 22'544'384;
inline constexpr const char* PAGE_MESSAGE_TOO_LARGE =
    "Message trop volumineux pour le launcher : 22544384 octets de JSON au plus (21,5 Mio)";
// Arrays and objects a message may open and the items they may hold in all.
// The granted operations take a few texts and numbers, a list of handles at
// most: each value read is a node of the reader's, and a message of a million
// small values would cost more time and memory than its bytes say.
inline constexpr std::size_t MAX_PAGE_MESSAGE_VALUES = 65'536;
inline constexpr const char* PAGE_MESSAGE_TOO_COMPLEX =
    "Message trop complexe pour le launcher : 65536 valeurs JSON au plus";
inline constexpr const char* PAGE_MESSAGE_UNREADABLE = "Message illisible pour le launcher.";
// Long messages waiting to be read, or message bytes the page has sent and
// not yet had answered, past what the launcher keeps at once.
inline constexpr const char* PAGE_MESSAGES_WAITING = "Le launcher lit déjà d’autres messages volumineux : réessayez.";

// The message as a JSON object, read by the wiping reader (passwords travel in
// messages); or one of the texts above.
Result<WipingJson> read_page_message(std::string_view text);

}  // namespace valmorin
