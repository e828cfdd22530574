#pragma once
// What a second start sends to the running launcher, as bytes.
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace valmorin {

std::string encode_second_start(const SecondStart& start);
SecondStart decode_second_start(std::string_view bytes);

}  // namespace valmorin
