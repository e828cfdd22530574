#pragma once
// Ed25519 signature verification (RFC 8032, cofactorless).
#include <cstddef>
#include <span>

namespace valmorin {

inline constexpr std::size_t ED25519_KEY_SIZE = 32;
inline constexpr std::size_t ED25519_SIGNATURE_SIZE = 64;

using Ed25519Key = std::span<const unsigned char, ED25519_KEY_SIZE>;
using Ed25519Signature = std::span<const unsigned char, ED25519_SIGNATURE_SIZE>;

// Whether the 32 bytes are the compressed form of a point of the curve
// (y taken modulo p, the sign of x not checked against x = 0).
bool ed25519_key_is_point(Ed25519Key key);

// Whether the signature (R then S) is valid for the message under the key:
// S below the group order and [S]B - [k]A encoding to exactly R. Small-order
// keys and commitments are not refused.
bool ed25519_verify(Ed25519Key key, std::span<const unsigned char> message,
                    Ed25519Signature signature);

}  // namespace valmorin
