#include "common/ed25519.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "common/openssl_handles.h"

namespace valmorin {

namespace {

// Modular arithmetic over p = 2^255 - 19 with BIGNUM; every step can only fail
// on allocation, which then counts as "not a point".
class FieldCheck {
 public:
  bool is_point(Ed25519Key key) {
    if (!ctx_ || !p_ || !init_prime()) return false;

    std::array<unsigned char, ED25519_KEY_SIZE> y_bytes;
    std::copy(key.begin(), key.end(), y_bytes.begin());
    y_bytes[ED25519_KEY_SIZE - 1] &= 0x7F;  // the top bit is the sign of x
    BignumPtr y(BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), nullptr));
    BignumPtr y2 = make(), u = make(), v = make(), d = make(), w = make(), e = make();
    BignumPtr one = make();
    if (!y || !y2 || !u || !v || !d || !w || !e || !one) return false;
    if (!BN_one(one.get()) || !BN_nnmod(y.get(), y.get(), p_.get(), ctx_.get())) return false;
    if (!curve_constant(d.get())) return false;

    // x^2 = u / v with u = y^2 - 1 and v = d y^2 + 1.
    if (!BN_mod_sqr(y2.get(), y.get(), p_.get(), ctx_.get()) ||
        !BN_mod_sub(u.get(), y2.get(), one.get(), p_.get(), ctx_.get()) ||
        !BN_mod_mul(v.get(), d.get(), y2.get(), p_.get(), ctx_.get()) ||
        !BN_mod_add(v.get(), v.get(), one.get(), p_.get(), ctx_.get())) {
      return false;
    }
    if (BN_is_zero(u.get())) return true;
    if (BN_is_zero(v.get())) return false;

    // Euler's criterion: w is a square iff w^((p-1)/2) = 1.
    if (!BN_mod_inverse(w.get(), v.get(), p_.get(), ctx_.get()) ||
        !BN_mod_mul(w.get(), w.get(), u.get(), p_.get(), ctx_.get()) ||
        !BN_sub(e.get(), p_.get(), one.get()) || !BN_rshift1(e.get(), e.get()) ||
        !BN_mod_exp(w.get(), w.get(), e.get(), p_.get(), ctx_.get())) {
      return false;
    }
    return BN_is_one(w.get());
  }

 private:
  static BignumPtr make() { return BignumPtr(BN_new()); }

  bool init_prime() { return BN_set_bit(p_.get(), 255) && BN_sub_word(p_.get(), 19); }

  // d = -121665 / 121666 mod p.
  bool curve_constant(BIGNUM* d) {
    BignumPtr denominator = make();
    if (!denominator || !BN_set_word(denominator.get(), 121666) ||
        !BN_mod_inverse(d, denominator.get(), p_.get(), ctx_.get()) || !BN_mul_word(d, 121665)) {
      return false;
    }
    BN_set_negative(d, 1);
    return BN_nnmod(d, d, p_.get(), ctx_.get());
  }

  BnCtxPtr ctx_{BN_CTX_new()};
  BignumPtr p_{BN_new()};
};

}  // namespace

bool ed25519_key_is_point(Ed25519Key key) { return FieldCheck().is_point(key); }

bool ed25519_verify(Ed25519Key key, std::span<const unsigned char> message,
                    Ed25519Signature signature) {
  EvpPkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  EvpMdCtxPtr md(EVP_MD_CTX_new());
  const bool valid = pkey && md &&
                     EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
                     EVP_DigestVerify(md.get(), signature.data(), signature.size(), message.data(),
                                      message.size()) == 1;
  // A refusal leaves entries on this thread's error queue; they must not be
  // taken for the cause of a later, unrelated OpenSSL failure (TLS, for one).
  if (!valid) ERR_clear_error();
  return valid;
}

}  // namespace valmorin
