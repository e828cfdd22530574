/*
 * Fixed French error texts for the account client. The request code picks one for each failure,
 * based on the address check, the transport, the answer's status or the answer's "reason" field.
 */
#pragma once
// The texts that the account client answers, exactly as the player reads them.
#include <string_view>

namespace valmorin::account_text {

// BASE_INVALID is used when the base address does not parse at all. BASE_NOT_ALLOWED is used when
// it parses but has a non-special scheme, or is not a plain https address with a host.
inline constexpr std::string_view BASE_INVALID = "Adresse du service de compte invalide.";
inline constexpr std::string_view BASE_NOT_ALLOWED = "Adresse du service de compte non autorisée.";
inline constexpr std::string_view CLIENT_UNAVAILABLE = "Service de connexion indisponible.";
// Used when the request address cannot be built, or when no final, non-1xx head arrived.
inline constexpr std::string_view UNREACHABLE = "Impossible de joindre le service de compte Valmorin.";
// Compared byte for byte to tell an expired session from other failures.
inline constexpr std::string_view SESSION_EXPIRED = "Votre session a expiré. Reconnectez-vous.";
inline constexpr std::string_view TOO_LARGE = "Réponse du service de compte trop volumineuse.";
inline constexpr std::string_view INVALID_ANSWER = "Réponse du service de compte invalide.";
// These three answer a non-2xx status whose JSON "reason" is "2fa" or "invalid_2fa",
// "invalid_credentials", or "user_banned", in that order.
inline constexpr std::string_view SECOND_FACTOR = "Saisissez un code de double authentification valide.";
inline constexpr std::string_view BAD_CREDENTIALS = "Identifiant ou mot de passe incorrect.";
inline constexpr std::string_view BANNED = "Ce compte est suspendu.";
// Without a known reason, status 429 gives TOO_MANY and any other refusal gives SERVICE_DOWN.
inline constexpr std::string_view TOO_MANY = "Trop de tentatives. Patientez avant de réessayer.";
inline constexpr std::string_view SERVICE_DOWN = "Le service de compte est momentanément indisponible.";

inline constexpr std::string_view INPUT_REFUSED = "Saisissez votre identifiant et votre mot de passe.";
inline constexpr std::string_view NO_TOKEN = "Réponse de connexion incomplète.";
inline constexpr std::string_view PROFILE_INVALID = "Profil du compte invalide.";
inline constexpr std::string_view SIGN_IN_FIRST =
    "Connectez-vous à votre compte du site avant de choisir un personnage.";
inline constexpr std::string_view GAME_ACCOUNT_NOT_LINKED =
    "Ce compte de jeu n’est pas lié à votre compte du site, ou le service Rizodud n’est pas encore installé.";

}  // namespace valmorin::account_text
