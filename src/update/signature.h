#pragma once
// Checks of the update service's signed files (the file list and the news).
#include <string_view>

#include "common/result.h"

namespace valmorin {

// The refusal of a signature that does not verify: the same text for the
// file list and the news.
inline constexpr std::string_view SIGNATURE_REFUSED =
    "La signature de la liste de fichiers est invalide : mise à jour refusée par sécurité.";

// Verifies the Ed25519 signature of `bytes` (their exact bytes) given as
// Base64 text, against the built-in `UPDATE_PUBLIC_KEY`. Fails with one of the
// messages for the player: an unreadable, mis-sized or invalid key (a damaged
// build), an unreadable or mis-sized signature, or SIGNATURE_REFUSED.
Result<void> verify_signature(std::string_view bytes, std::string_view signature_text);

// The same check against the key given as Base64 text.
Result<void> verify_signature_with_key(std::string_view key_text, std::string_view bytes,
                                       std::string_view signature_text);

}  // namespace valmorin
