# The update service's Ed25519 public key. A release build is given the
# operator's key; without one, a development key pair is made once inside the
# build folder so the demo and the end-to-end tests can sign what they serve.
set(VALMORIN_UPDATE_PUBLIC_KEY "" CACHE STRING "Standard Base64 of the update service's 32-byte Ed25519 public key")
set(VALMORIN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(VALMORIN_DEV_SIGNING_KEY "")

if(VALMORIN_UPDATE_PUBLIC_KEY STREQUAL "")
  set(VALMORIN_DEV_SIGNING_KEY ${CMAKE_BINARY_DIR}/dev-keys/update-signing.pem)
  if(NOT EXISTS ${VALMORIN_DEV_SIGNING_KEY})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dev-keys)
    execute_process(
      COMMAND sh -c "umask 077 && openssl genpkey -algorithm ed25519 -out '${VALMORIN_DEV_SIGNING_KEY}'"
      RESULT_VARIABLE keygen_rc)
    if(NOT keygen_rc EQUAL 0)
      message(FATAL_ERROR "could not make the development signing key (openssl genpkey)")
    endif()
  endif()
  execute_process(
    COMMAND sh -c "openssl pkey -in '${VALMORIN_DEV_SIGNING_KEY}' -pubout -outform DER | tail -c 32 | openssl base64 -A"
    OUTPUT_VARIABLE dev_public_key RESULT_VARIABLE pub_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT pub_rc EQUAL 0)
    message(FATAL_ERROR "could not read the development public key")
  endif()
  set(VALMORIN_EFFECTIVE_PUBLIC_KEY ${dev_public_key})
  message(STATUS "Update public key: development key ${VALMORIN_EFFECTIVE_PUBLIC_KEY} (private key in ${VALMORIN_DEV_SIGNING_KEY})")
else()
  set(VALMORIN_EFFECTIVE_PUBLIC_KEY ${VALMORIN_UPDATE_PUBLIC_KEY})
  message(STATUS "Update public key: ${VALMORIN_EFFECTIVE_PUBLIC_KEY}")
endif()

if(NOT VALMORIN_EFFECTIVE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/][A-Za-z0-9+/][A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "VALMORIN_UPDATE_PUBLIC_KEY must be the standard Base64 text of a 32-byte key")
endif()
string(LENGTH "${VALMORIN_EFFECTIVE_PUBLIC_KEY}" key_length)
if(NOT key_length EQUAL 44)
  message(FATAL_ERROR "VALMORIN_UPDATE_PUBLIC_KEY must be 44 Base64 characters (a 32-byte key)")
endif()

configure_file(${CMAKE_SOURCE_DIR}/src/update/update_public_key.cpp.in
  ${VALMORIN_GENERATED_DIR}/update_public_key.cpp @ONLY)
set(VALMORIN_UPDATE_KEY_SOURCE ${VALMORIN_GENERATED_DIR}/update_public_key.cpp)

# The test programs trust a key of their own, linked in place of the built-in
# one, so they can sign releases under any build key; the launcher has no such
# door. A development build uses its development pair for both.
if(VALMORIN_DEV_SIGNING_KEY STREQUAL "")
  set(VALMORIN_TEST_SIGNING_KEY ${CMAKE_BINARY_DIR}/test-keys/update-signing.pem)
  if(NOT EXISTS ${VALMORIN_TEST_SIGNING_KEY})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-keys)
    execute_process(
      COMMAND sh -c "umask 077 && openssl genpkey -algorithm ed25519 -out '${VALMORIN_TEST_SIGNING_KEY}'"
      RESULT_VARIABLE test_keygen_rc)
    if(NOT test_keygen_rc EQUAL 0)
      message(FATAL_ERROR "could not make the test signing key (openssl genpkey)")
    endif()
  endif()
  execute_process(
    COMMAND sh -c "openssl pkey -in '${VALMORIN_TEST_SIGNING_KEY}' -pubout -outform DER | tail -c 32 | openssl base64 -A"
    OUTPUT_VARIABLE test_public_key RESULT_VARIABLE test_pub_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT test_pub_rc EQUAL 0)
    message(FATAL_ERROR "could not read the test public key")
  endif()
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
