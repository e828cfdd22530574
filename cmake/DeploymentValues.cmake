# Addresses of the deployment. The defaults are placeholders in the required
# forms; an operator's build sets its own.
set(VALMORIN_DEFAULT_UPDATE_URL "https://valmori.example/updates" CACHE STRING "Built-in update service base address")
set(VALMORIN_ACCOUNT_SERVICE_BASE "https://valmori.example/api/" CACHE STRING "Account service base address")
# The placeholder is loopback, so a build without the operator's address never
# probes a host outside this machine.
# A demo or test build only: a certificate authority (PEM file) that the
# account client trusts besides the system's store. Allowed only with a
# loopback base address, so no build can trust it for a real host.
set(VALMORIN_ACCOUNT_TRUST_ANCHOR "" CACHE FILEPATH "Extra certificate authority of a loopback account service (demo and test builds)")
set(VALMORIN_GAME_SERVER_ADDRESS "127.0.0.1" CACHE STRING "Game server IPv4 address")
set(VALMORIN_SITE_URL "https://valmori.example/" CACHE STRING "Web site root address (https, path /)")
set(VALMORIN_COMMUNITY_INVITE_URL "https://discord.gg/valmorinfr" CACHE STRING "Community invite address")

set(VALMORIN_DEPLOYMENT_DEFINITIONS
  "VALMORIN_DEFAULT_UPDATE_URL=\"${VALMORIN_DEFAULT_UPDATE_URL}\""
  "VALMORIN_ACCOUNT_SERVICE_BASE=\"${VALMORIN_ACCOUNT_SERVICE_BASE}\""
  "VALMORIN_ACCOUNT_TRUST_ANCHOR=\"${VALMORIN_ACCOUNT_TRUST_ANCHOR}\""
  "VALMORIN_GAME_SERVER_ADDRESS=\"${VALMORIN_GAME_SERVER_ADDRESS}\""
  "VALMORIN_SITE_URL=\"${VALMORIN_SITE_URL}\""
  "VALMORIN_COMMUNITY_INVITE_URL=\"${VALMORIN_COMMUNITY_INVITE_URL}\"")

if(NOT VALMORIN_SITE_URL MATCHES "^https://[^/]+/$")
  message(FATAL_ERROR "VALMORIN_SITE_URL must be the site's https root with its \"/\" path, e.g. https://example.org/")
endif()
if(NOT VALMORIN_GAME_SERVER_ADDRESS MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VALMORIN_GAME_SERVER_ADDRESS must be one IPv4 address literal, e.g. 192.0.2.10")
endif()
if(VALMORIN_ACCOUNT_TRUST_ANCHOR AND NOT VALMORIN_ACCOUNT_SERVICE_BASE MATCHES "^https://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?/")
  message(FATAL_ERROR "VALMORIN_ACCOUNT_TRUST_ANCHOR is for a loopback account service only (https://127.0.0.1:PORT/api)")
endif()
