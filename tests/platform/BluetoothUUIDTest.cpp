#include "platform/BluetoothUUID.h"

#include <gtest/gtest.h>

namespace clikora::platform {
namespace {

TEST(BluetoothUUID, ShortFormsStandForTheBaseRange) {
    const auto shortForm = BluetoothUUID::parse("180f");
    const auto longForm = BluetoothUUID::parse("0000180F-0000-1000-8000-00805f9b34fb");
    ASSERT_TRUE(shortForm && longForm);
    EXPECT_EQ(*shortForm, *longForm);
    EXPECT_EQ(shortForm->uuidString(), "180F");
    EXPECT_EQ(BluetoothUUID::parse("00002A19")->uuidString(), "2A19");
    EXPECT_EQ(BluetoothUUID::parse("52401523-f97c-7f90-0e7f-6c6f4e36db1c")->uuidString(),
              "52401523-F97C-7F90-0E7F-6C6F4E36DB1C");
    // A 32-bit value outside the 16-bit range keeps its long form.
    EXPECT_EQ(BluetoothUUID::parse("1234180F")->uuidString(),
              "1234180F-0000-1000-8000-00805F9B34FB");
    for (const char* bad : {"", "18F", "180G", "180F0", "52401523-F97C-7F90-0E7F"}) {
        EXPECT_FALSE(BluetoothUUID::parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace clikora::platform
