/*
 * Checks an Ed25519 signature over the exact message bytes: key and signature arrive as Base64
 * text and are trimmed, decoded and size-checked first, and each failure gives its own message for
 * the player.
 */
#include "update/signature.h"

#include "common/base64.h"
#include "common/ed25519.h"
#include "common/text.h"
#include "update/update_public_key.h"

namespace valmorin {

Result<void> verify_signature(std::string_view bytes, std::string_view signature_text) {
  return verify_signature_with_key(UPDATE_PUBLIC_KEY, bytes, signature_text);
}

Result<void> verify_signature_with_key(std::string_view key_text, std::string_view bytes,
                                       std::string_view signature_text) {
  auto key = base64_decode(trim_unicode_whitespace(key_text));
  if (!key) return fail("clé publique illisible : " + key.error());
  if (key->size() != ED25519_KEY_SIZE) return fail("clé publique de taille inattendue");
  const Ed25519Key key_bytes(key->data(), ED25519_KEY_SIZE);
  // A key of the right size may still not decode to a curve point; that case gets its own message,
  // so a damaged key is not reported as a bad signature.
  if (!ed25519_key_is_point(key_bytes)) {
    return fail("clé publique invalide : signature error: Cannot decompress Edwards point");
  }

  auto signature = base64_decode(trim_unicode_whitespace(signature_text));
  if (!signature) return fail("signature illisible : " + signature.error());
  if (signature->size() != ED25519_SIGNATURE_SIZE) return fail("signature de taille inattendue");

  // The message is viewed in place as unsigned bytes, with no copy.
  const std::span<const unsigned char> message(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               bytes.size());
  if (!ed25519_verify(key_bytes, message,
                      Ed25519Signature(signature->data(), ED25519_SIGNATURE_SIZE))) {
    return fail(std::string(SIGNATURE_REFUSED));
  }
  return {};
}

}  // namespace valmorin
