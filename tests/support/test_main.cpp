// The unit test programs' entry: libcurl starts with its wiping memory first,
// as in the launcher, so the tests run the code as the launcher runs it.
#include <gtest/gtest.h>

#include "platform/curl_memory.h"

int main(int argc, char** argv) {
  (void)valmorin::platform::start_curl_with_wiping_memory();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
