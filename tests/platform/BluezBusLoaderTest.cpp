#include "platform/linux/BluezBusLoader.h"

#include <gtest/gtest.h>

namespace clikora::platform::linux {
namespace {

// The programs reach BlueZ only through the module: it must load on its own (everything it needs
// linked in) and export its entry.
TEST(BluezBusLoaderTest, TheBuiltModuleLoadsAndAMissingOneSaysWhy) {
    const auto built = loadBluezModule(CLIKORA_BLUEZ_MODULE);
    ASSERT_TRUE(std::holds_alternative<OpenSystemBluezBus>(built)) << std::get<std::string>(built);
    EXPECT_NE(std::get<OpenSystemBluezBus>(built), nullptr);

    const auto missing = loadBluezModule("/nonexistent/clikora-bluez.so");
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_NE(std::get<std::string>(missing).find("/nonexistent/clikora-bluez.so"),
              std::string::npos);
}

}  // namespace
}  // namespace clikora::platform::linux
