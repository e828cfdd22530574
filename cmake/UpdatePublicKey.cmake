# The update service's Ed25519 public key. A release build is given the
# operator's key; a development build (the demo and the tests) asks by name,
# with VALMORIN_DEV_KEY, for a key pair made once inside its build folder, so
# they can sign what they serve. A build given neither is refused: an empty
# value is most often a key file that was not found.
option(VALMORIN_DEV_KEY "Make a development key pair in the build folder and trust it (the demo and the tests)" OFF)
# Not made when absent, so that "not given" and "given empty" read apart.
if(DEFINED CACHE{VALMORIN_UPDATE_PUBLIC_KEY})
  set(VALMORIN_UPDATE_PUBLIC_KEY "${VALMORIN_UPDATE_PUBLIC_KEY}" CACHE STRING
    "Standard Base64 of the update service's 32-byte Ed25519 public key")
endif()
set(VALMORIN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(VALMORIN_DEV_SIGNING_KEY "")

# Makes an Ed25519 pair at <pem> once (owner-only) and sets <out_var> to the
# standard Base64 of its 32-byte public half; <what> names it in errors.
function(valmorin_signing_pair pem what out_var)
  if(NOT EXISTS ${pem})
    get_filename_component(folder ${pem} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    execute_process(
      COMMAND sh -c "umask 077 && openssl genpkey -algorithm ed25519 -out '${pem}'"
      RESULT_VARIABLE keygen_rc)
    if(NOT keygen_rc EQUAL 0)
      message(FATAL_ERROR "could not make the ${what} signing key (openssl genpkey)")
    endif()
  endif()
  execute_process(
    COMMAND sh -c "openssl pkey -in '${pem}' -pubout -outform DER | tail -c 32 | openssl base64 -A"
    OUTPUT_VARIABLE public_key RESULT_VARIABLE pub_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT pub_rc EQUAL 0)
    message(FATAL_ERROR "could not read the ${what} public key")
  endif()
  set(${out_var} ${public_key} PARENT_SCOPE)
endfunction()

# Sets <out_var> to whether <value> is the standard Base64 text of exactly 32
# bytes: 43 symbols, the last with its two unused bits zero, then "=".
function(valmorin_is_public_key_text value out_var)
  string(LENGTH "${value}" length)
  if(length EQUAL 44 AND "${value}" MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(valmorin_key_hint "the 44 characters of standard Base64 that `valmorin-publish pubkey <key file>` prints")
# Checked before any message shows it: a value that is not a public key may
# be the private key file itself, given by mistake, and is never printed nor
# kept in the cache.
if(NOT "${VALMORIN_UPDATE_PUBLIC_KEY}" STREQUAL "")
  valmorin_is_public_key_text("${VALMORIN_UPDATE_PUBLIC_KEY}" key_is_valid)
  if(NOT key_is_valid)
    if("${VALMORIN_UPDATE_PUBLIC_KEY}" MATCHES "-----BEGIN")
      set(key_fault
        "holds a PEM block (\"-----BEGIN\"), perhaps the signing key file itself, whose private key must stay secret")
    else()
      set(key_fault "is not the standard Base64 text of a 32-byte Ed25519 public key")
    endif()
    unset(VALMORIN_UPDATE_PUBLIC_KEY CACHE)
    message(FATAL_ERROR "VALMORIN_UPDATE_PUBLIC_KEY ${key_fault}. The value is not shown, and it is removed from "
      "${CMAKE_BINARY_DIR}/CMakeCache.txt. Give the public key, ${valmorin_key_hint}: "
      "-DVALMORIN_UPDATE_PUBLIC_KEY=\"$(valmorin-publish pubkey <key file>)\".")
  endif()
  if(VALMORIN_DEV_KEY)
    message(STATUS "VALMORIN_DEV_KEY is ignored: this build trusts the VALMORIN_UPDATE_PUBLIC_KEY it is given")
  endif()
elseif(NOT VALMORIN_DEV_KEY)
  if(DEFINED CACHE{VALMORIN_UPDATE_PUBLIC_KEY})
    message(FATAL_ERROR "VALMORIN_UPDATE_PUBLIC_KEY is empty. Give it the update service's public key, "
      "${valmorin_key_hint} (when the value comes from $(valmorin-publish pubkey <key file>), check that the key "
      "file exists and that the command printed the key), or give -DVALMORIN_DEV_KEY=ON for a development build "
      "that makes a key pair of its own in ${CMAKE_BINARY_DIR}/dev-keys and trusts it.")
  endif()
  message(FATAL_ERROR "This build is given no update public key. Give -DVALMORIN_UPDATE_PUBLIC_KEY= followed by "
    "${valmorin_key_hint}, for a build that trusts your key, or -DVALMORIN_DEV_KEY=ON for a development build "
    "(the demo and the tests) that makes a key pair of its own in ${CMAKE_BINARY_DIR}/dev-keys and trusts it.")
endif()

if("${VALMORIN_UPDATE_PUBLIC_KEY}" STREQUAL "")
  set(VALMORIN_DEV_SIGNING_KEY ${CMAKE_BINARY_DIR}/dev-keys/update-signing.pem)
  valmorin_signing_pair(${VALMORIN_DEV_SIGNING_KEY} development dev_public_key)
  valmorin_is_public_key_text("${dev_public_key}" key_is_valid)
  if(NOT key_is_valid)
    message(FATAL_ERROR "could not read the development public key from ${VALMORIN_DEV_SIGNING_KEY}")
  endif()
  set(VALMORIN_EFFECTIVE_PUBLIC_KEY ${dev_public_key})
  message(STATUS "Update public key: development key ${VALMORIN_EFFECTIVE_PUBLIC_KEY} (private key in ${VALMORIN_DEV_SIGNING_KEY})")
else()
  set(VALMORIN_EFFECTIVE_PUBLIC_KEY ${VALMORIN_UPDATE_PUBLIC_KEY})
  message(STATUS "Update public key: ${VALMORIN_EFFECTIVE_PUBLIC_KEY}")
endif()

configure_file(${CMAKE_SOURCE_DIR}/src/update/update_public_key.cpp.in
  ${VALMORIN_GENERATED_DIR}/update_public_key.cpp @ONLY)
set(VALMORIN_UPDATE_KEY_SOURCE ${VALMORIN_GENERATED_DIR}/update_public_key.cpp)

# The test programs trust a key of their own, linked in place of the built-in
# one, so they can sign releases under any build key; the launcher has no such
# door. A development build uses its development pair for both.
if(VALMORIN_DEV_SIGNING_KEY STREQUAL "")
  set(VALMORIN_TEST_SIGNING_KEY ${CMAKE_BINARY_DIR}/test-keys/update-signing.pem)
  valmorin_signing_pair(${VALMORIN_TEST_SIGNING_KEY} test test_public_key)
else()
  set(VALMORIN_TEST_SIGNING_KEY ${VALMORIN_DEV_SIGNING_KEY})
  set(test_public_key ${VALMORIN_EFFECTIVE_PUBLIC_KEY})
endif()
block()
  set(VALMORIN_EFFECTIVE_PUBLIC_KEY ${test_public_key})
  configure_file(${CMAKE_SOURCE_DIR}/src/update/update_public_key.cpp.in
    ${VALMORIN_GENERATED_DIR}/test_update_public_key.cpp @ONLY)
endblock()
set(VALMORIN_TEST_KEY_SOURCE ${VALMORIN_GENERATED_DIR}/test_update_public_key.cpp)
