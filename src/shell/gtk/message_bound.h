#pragma once
// The size bound of one page message, checked before the message is read:
// without it a page could hold the window and fill the memory with one call.
#include <webkit2/webkit2.h>

#include <cstddef>

namespace valmorin {

// The most bytes of JSON text one message may have. The largest a granted
// operation needs is image.from_bytes of the largest picture file taken
// (16 Mio) as the page's wrapper sends it, Base64: 22,369,624 characters and
// an envelope of some sixty; the bound leaves an eighth more.
inline constexpr std::size_t MAX_PAGE_MESSAGE_BYTES = std::size_t{24} << 20;
inline constexpr const char* PAGE_MESSAGE_TOO_LARGE =
    "Message trop volumineux pour le launcher : 25165824 octets de JSON au plus (24 Mio)";

// False when the message is surely above the bound, found without writing it
// out: its texts counted by length and its arrays by their number of items.
// True does not vouch for it; its JSON text is measured too.
bool may_be_within_message_bound(JSCValue* message);

}  // namespace valmorin
