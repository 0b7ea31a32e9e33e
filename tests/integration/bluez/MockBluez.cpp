#include "MockBluez.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <string_view>

#include "platform/sim/SimBluetoothWorld.h"

namespace clikora::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 10s;
constexpr const char* kMock = "org.freedesktop.DBus.Mock";
constexpr const char* kBluezMock = "org.bluez.Mock";
constexpr const char* kDriver = "org.clikora.TestDriver";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";

using platform::sim::SimGattIdentifiers;

std::string longForm(const platform::BluetoothUUID& uuid) {
    return uuid.full().lowercaseString();
}

template <class T>
sdbus::Variant variant(T value) {
    return sdbus::Variant(std::move(value));
}

// What the simulated Razer mouse answers: a header (request id, payload length, status 0x02)
// and the payload in frames of at most 20 bytes. A stage-table read (command 0B 84 01 00) gets
// the active stage, the stage count and five seven-byte entries (800, 1600 and 3200 DPI, the
// second active); any other command the status "not supported" (0x05). With `hostile`, two
// values no mouse sends come first: one not bytes, and one of 64 KiB led by the request's id.
std::string razerWriteCode(const std::string& notifyPath, bool hostile) {
    return "request = bytes(args[0])\n"
           "if len(request) >= 8:\n"
           "    payload, status = b'', 5\n"
           "    if request[4:8] == b'\\x0b\\x84\\x01\\x00':\n"
           "        status = 2\n"
           "        payload = bytes([2, 3])\n"
           "        for stage, dpi in ((1, 800), (2, 1600), (3, 3200)):\n"
           "            low, high = dpi & 0xff, dpi >> 8\n"
           "            payload += bytes([stage, low, high, low, high, 0, 0])\n"
           "        payload += bytes(2 * 7 + 1)\n"
           "    frames = [bytes([request[0], len(payload), 0, 0, 0, 0, 0, status])]\n"
           // A loop, not a comprehension: dbusmock runs this with separate globals and locals,
           // where a comprehension's scope cannot see `payload`.
           "    for at in range(0, len(payload), 20):\n"
           "        frames.append(payload[at:at + 20])\n"
           "    notify = objects['" +
           notifyPath +
           "']\n"
           "    values = []\n"
           "    if " +
           (hostile ? "True" : "False") +
           ":\n"
           "        values.append(dbus.String('not bytes', variant_level=1))\n"
           "        values.append(dbus.Array([dbus.Byte(request[0])] * 65536, signature='y',\n"
           "                                 variant_level=1))\n"
           "    for frame in frames:\n"
           "        values.append(dbus.Array([dbus.Byte(b) for b in frame], signature='y',\n"
           "                                 variant_level=1))\n"
           "    for value in values:\n"
           "        notify.props['" +
           std::string(kCharacteristic) +
           "']['Value'] = value\n"
           "        notify.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged',\n"
           "                          'sa{sv}as', ['" +
           kCharacteristic + "', {'Value': value}, []])\n";
}

}  // namespace

MockBluez::MockBluez(const std::string& busAddress) : address_(busAddress) {
    try {
        connection_ = sdbus::createSessionBusConnectionWithAddress(busAddress);
        busProxy_ =
            sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        busProxy_->uponSignal("NameOwnerChanged")
            .onInterface("org.freedesktop.DBus")
            .call([this](const std::string& name, const std::string&, const std::string& owner) {
                if (name != "org.bluez") return;
                std::lock_guard guard(mutex_);
                ++(owner.empty() ? released_ : acquired_);
                ownerChanged_.notify_all();
            });
        busProxy_->finishRegistration();
        connection_->enterEventLoopAsync();
    } catch (const sdbus::Error&) {
        connection_.reset();
    }
}

MockBluez::~MockBluez() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    proxies_.clear();
    busProxy_.reset();
    if (connection_) connection_->leaveEventLoop();
}

bool MockBluez::start() {
    if (!connection_ || pid_ > 0) return false;
    const pid_t parent = ::getpid();
    const std::size_t acquiredBefore = changes(true);
    const bool keepLog = ::getenv("CLIKORA_DBUSMOCK_LOG") != nullptr;
    // The system bus it connects to is the private one, whatever the caller's was. Made before
    // the fork: the child may not allocate.
    const std::string busVariable = "DBUS_SYSTEM_BUS_ADDRESS=" + address_;
    std::vector<char*> environment{const_cast<char*>(busVariable.c_str())};
    for (char** entry = environ; *entry; ++entry) {
        if (std::string_view(*entry).substr(0, 24) != "DBUS_SYSTEM_BUS_ADDRESS=") {
            environment.push_back(*entry);
        }
    }
    environment.push_back(nullptr);
    char* argv[] = {const_cast<char*>(CLIKORA_DBUSMOCK_PYTHON),
                    const_cast<char*>("-m"),
                    const_cast<char*>("dbusmock"),
                    const_cast<char*>("--system"),
                    const_cast<char*>("--template"),
                    const_cast<char*>("bluez5"),
                    nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
        // Async-signal-safe calls only until exec; the mock goes with the test however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        // dbusmock logs every call on its standard output, kept with CLIKORA_DBUSMOCK_LOG set.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0 && !keepLog) ::dup2(null, STDOUT_FILENO);
        ::execve(CLIKORA_DBUSMOCK_PYTHON, argv, environment.data());
        ::_exit(127);
    }
    if (pid_ < 0 || !waitForChange(true, acquiredBefore)) return false;
    addHelpers();
    return true;
}

bool MockBluez::kill() {
    if (pid_ <= 0) return false;
    const std::size_t releasedBefore = changes(false);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    proxies_.clear();
    return waitForChange(false, releasedBefore);
}

void MockBluez::freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void MockBluez::thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

std::size_t MockBluez::changes(bool owned) {
    std::lock_guard guard(mutex_);
    return owned ? acquired_ : released_;
}

// Counted, not read as a state: a state could still show the previous mock's when the signal for
// the new one has yet to arrive. The subscription is older than every mock, so none is missed.
bool MockBluez::waitForChange(bool owned, std::size_t before) {
    std::unique_lock lock(mutex_);
    return ownerChanged_.wait_for(lock, kBound,
                                  [&] { return (owned ? acquired_ : released_) > before; });
}

sdbus::IProxy& MockBluez::proxy(const std::string& path) {
    auto& slot = proxies_[path];
    if (!slot) slot = sdbus::createProxy(*connection_, "org.bluez", path);
    return *slot;
}

void MockBluez::addHelpers() {
    // Generic dbusmock methods carrying Python: a thousand devices in one call, and the
    // announcement the template makes only for what it adds itself.
    proxy("/")
        .callMethod("AddMethod")
        .onInterface(kMock)
        .withArguments(
            std::string(kDriver), std::string("AddDevices"), std::string("i"), std::string(""),
            std::string("for i in range(args[0]):\n"
                        "    address = '00:00:00:00:%02X:%02X' % (i >> 8, i & 0xff)\n"
                        "    path = '/org/bluez/hci0/dev_' + address.replace(':', '_')\n"
                        "    properties = {\n"
                        "        'Address': dbus.String(address, variant_level=1),\n"
                        "        'Name': dbus.String('Mouse %d' % i, variant_level=1),\n"
                        "        'Adapter': dbus.ObjectPath('/org/bluez/hci0', "
                        "variant_level=1),\n"
                        "        'Connected': dbus.Boolean(True, variant_level=1),\n"
                        "        'ServicesResolved': dbus.Boolean(True, variant_level=1),\n"
                        "        'UUIDs': dbus.Array(['00001812-0000-1000-8000-00805f9b34fb'],"
                        " signature='s', variant_level=1)}\n"
                        "    self.AddObject(path, 'org.bluez.Device1', properties, [])\n"
                        "    self.EmitSignal('org.freedesktop.DBus.ObjectManager', "
                        "'InterfacesAdded', 'oa{sa{sv}}', [dbus.ObjectPath(path), "
                        "{'org.bluez.Device1': properties}])\n"));
    proxy("/")
        .callMethod("AddMethod")
        .onInterface(kMock)
        .withArguments(std::string(kDriver), std::string("Announce"), std::string("o"),
                       std::string(""),
                       std::string("self.EmitSignal('org.freedesktop.DBus.ObjectManager', "
                                   "'InterfacesAdded', 'oa{sa{sv}}', [args[0], "
                                   "objects[args[0]].props])\n"));
}

void MockBluez::addAdapter() {
    std::string path;
    proxy("/")
        .callMethod("AddAdapter")
        .onInterface(kBluezMock)
        .withArguments(std::string("hci0"), std::string("clikora-test"))
        .storeResultsTo(path);
}

std::string MockBluez::addMouse(const std::string& address, const std::string& name,
                                const std::vector<std::string>& uuids) {
    std::string path;
    proxy("/")
        .callMethod("AddDevice")
        .onInterface(kBluezMock)
        .withArguments(std::string("hci0"), address, name)
        .storeResultsTo(path);
    // Class of device: peripheral, pointing device.
    proxy("/")
        .callMethod("PairDevice")
        .onInterface(kBluezMock)
        .withArguments(std::string("hci0"), address, std::int32_t(0x580));
    proxy("/")
        .callMethod("ConnectDevice")
        .onInterface(kBluezMock)
        .withArguments(std::string("hci0"), address);
    // Pairing gives the template's phone services; a mouse has its own, resolved once connected.
    proxy(path)
        .callMethod("UpdateProperties")
        .onInterface(kMock)
        .withArguments(std::string("org.bluez.Device1"),
                       Properties{{"UUIDs", variant(uuids)}, {"ServicesResolved", variant(true)}});
    return path;
}

std::string MockBluez::addWholeMouse(const std::string& address, const std::string& name,
                                     const std::vector<std::string>& uuids, std::uint8_t level) {
    std::string path = std::string(adapterPath) + "/dev_" + address;
    std::replace(path.begin(), path.end(), ':', '_');
    addObject(path, "org.bluez.Device1",
              {{"Address", variant(address)},
               {"Name", variant(name)},
               {"Alias", variant(name)},
               {"Adapter", variant(sdbus::ObjectPath(adapterPath))},
               {"Paired", variant(true)},
               {"Connected", variant(true)},
               {"ServicesResolved", variant(true)},
               {"UUIDs", variant(uuids)}},
              {}, false);
    addBattery(path, {{"Percentage", variant(level)}});
    return path;
}

void MockBluez::addBattery(const std::string& device, const Properties& battery) {
    proxy(device)
        .callMethod("AddProperties")
        .onInterface(kMock)
        .withArguments(std::string("org.bluez.Battery1"), battery);
    announce(device);
}

void MockBluez::addRazerService(const std::string& device, bool hostile) {
    const std::string service = device + "/service0020";
    const std::string write = service + "/char0021";
    const std::string notify = service + "/char0023";
    addObject(service, "org.bluez.GattService1",
              {{"UUID", variant(longForm(SimGattIdentifiers::vendorService))},
               {"Device", variant(sdbus::ObjectPath(device))},
               {"Primary", variant(true)}});
    addObject(write, kCharacteristic,
              {{"UUID", variant(longForm(SimGattIdentifiers::vendorWrite))},
               {"Service", variant(sdbus::ObjectPath(service))},
               {"Flags", variant(std::vector<std::string>{"write"})},
               {"Value", variant(std::vector<std::uint8_t>{})}},
              {{"WriteValue", "aya{sv}", "", razerWriteCode(notify, hostile)},
               {"ReadValue", "a{sv}", "ay", "ret = dbus.Array([], signature='y')"}});
    addObject(notify, kCharacteristic,
              {{"UUID", variant(longForm(SimGattIdentifiers::vendorNotify))},
               {"Service", variant(sdbus::ObjectPath(service))},
               {"Flags", variant(std::vector<std::string>{"notify"})},
               {"Notifying", variant(false)},
               {"Value", variant(std::vector<std::uint8_t>{})}},
              {{"StartNotify", "", "",
                "self.UpdateProperties('org.bluez.GattCharacteristic1', "
                "{'Notifying': dbus.Boolean(True, variant_level=1)})"},
               {"StopNotify", "", "",
                "self.UpdateProperties('org.bluez.GattCharacteristic1', "
                "{'Notifying': dbus.Boolean(False, variant_level=1)})"},
               {"ReadValue", "a{sv}", "ay", "ret = dbus.Array([], signature='y')"}});
}

void MockBluez::addObject(const std::string& path, const std::string& interface,
                          const Properties& properties, const Methods& methods, bool announced) {
    proxy("/")
        .callMethod("AddObject")
        .onInterface(kMock)
        .withArguments(path, interface, properties, methods);
    if (announced) announce(path);
}

void MockBluez::addDevices(int count) {
    proxy("/")
        .callMethod("AddDevices")
        .onInterface(kDriver)
        .withTimeout(kBound)
        .withArguments(std::int32_t(count));
}

void MockBluez::announce(const std::string& path) {
    proxy("/").callMethod("Announce").onInterface(kDriver).withArguments(sdbus::ObjectPath(path));
}

}  // namespace clikora::test
