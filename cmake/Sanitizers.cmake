# g++ 12 reports false maybe-uninitialized warnings inside libstdc++ (std::regex,
# std::function) once sanitizer instrumentation is on.
if(NOT VALMORIN_SANITIZE STREQUAL "")
  add_compile_options(-Wno-maybe-uninitialized)
endif()
if(VALMORIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VALMORIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VALMORIN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VALMORIN_SANITIZE must be address, thread or empty")
endif()
