#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace clikora::test {

// BlueZ as python-dbusmock's bluez5 template emulates it, run as its own process on a private
// bus that it takes for the system bus. The test drives it from the outside, through the
// template's org.bluez.Mock methods and dbusmock's generic org.freedesktop.DBus.Mock ones; what
// the template lacks (battery, GATT) is added that way from the device's side.
class MockBluez {
public:
    using Properties = std::map<std::string, sdbus::Variant>;
    // dbusmock's method tuples: name, in and out signatures, Python code.
    using Methods = std::vector<sdbus::Struct<std::string, std::string, std::string, std::string>>;

    static constexpr const char* adapterPath = "/org/bluez/hci0";

    explicit MockBluez(const std::string& busAddress);
    ~MockBluez();
    MockBluez(const MockBluez&) = delete;
    MockBluez& operator=(const MockBluez&) = delete;

    // Starts the mock and waits until it owns org.bluez; false when it did not come.
    bool start();
    // Ends it at once, as a crash would, and waits until its name is gone from the bus.
    bool kill();
    void freeze();
    void thaw();

    void addAdapter();
    // A mouse on hci0, paired, connected, its services resolved, offering these service UUIDs.
    // Returns its object path.
    std::string addMouse(const std::string& address, const std::string& name,
                         const std::vector<std::string>& uuids);
    // org.bluez.Battery1 on a device.
    void addBattery(const std::string& device, const Properties& battery);
    // The Razer vendor service under `device`: a write characteristic whose WriteValue answers
    // in notifications on the notify characteristic, as the mouse does; `hostile` puts values
    // no mouse sends before the answer.
    void addRazerService(const std::string& device, bool hostile = false);
    // The same mouse made in one step, without the template: it is announced once, whole, where
    // the template announces the device first and its pairing and connection after.
    std::string addWholeMouse(const std::string& address, const std::string& name,
                              const std::vector<std::string>& uuids, std::uint8_t level);
    // Any object, with one interface; announced unless `announced` is false.
    void addObject(const std::string& path, const std::string& interface,
                   const Properties& properties, const Methods& methods = {},
                   bool announced = true);
    // `count` connected devices on hci0 that offer the HID service, each with a name of its own.
    void addDevices(int count);
    // InterfacesAdded for an object with everything it has now, for objects made after a
    // client listed the tree (dbusmock announces only what its templates announce).
    void announce(const std::string& path);

private:
    sdbus::IProxy& proxy(const std::string& path);
    // How often org.bluez was taken (owned) or given up; waits for one more than `before`.
    std::size_t changes(bool owned);
    bool waitForChange(bool owned, std::size_t before);
    void addHelpers();

    std::string address_;
    pid_t pid_ = -1;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> busProxy_;
    std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_;
    std::mutex mutex_;
    std::condition_variable ownerChanged_;
    std::size_t acquired_ = 0;
    std::size_t released_ = 0;
};

}  // namespace clikora::test
