// The BlueZ bus as a module of its own (clikora-bluez.so): sdbus-c++ and libsystemd are loaded
// with it when Bluetooth is first used, not with the program. See BluezBusLoader.
#include "platform/linux/BluezBus.h"

extern "C" __attribute__((visibility("default"))) clikora::platform::linux::BluezBus*
clikoraOpenSystemBluezBus() {
    return clikora::platform::linux::openSystemBluezBus().release();
}
