#include "platform/linux/BluezBusLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "platform/linux/ProgramFiles.h"

namespace clikora::platform::linux {

std::variant<OpenSystemBluezBus, std::string> loadBluezModule(const std::filesystem::path& module) {
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library) {
        if (void* entry = ::dlsym(library, "clikoraOpenSystemBluezBus")) {
            return reinterpret_cast<OpenSystemBluezBus>(entry);
        }
    }
    const char* error = ::dlerror();
    return std::string(error ? error : "cannot load " + module.string());
}

std::unique_ptr<BluezBus> loadSystemBluezBus() {
    static std::once_flag once;
    static OpenSystemBluezBus open = nullptr;
    std::call_once(once, [] {
        auto loaded = loadBluezModule(ProgramFiles::current().bluezModule);
        if (auto* entry = std::get_if<OpenSystemBluezBus>(&loaded)) {
            open = *entry;
        } else {
            std::fprintf(stderr, "Bluetooth mice are not read: %s\n",
                         std::get<std::string>(loaded).c_str());
        }
    });
    return std::unique_ptr<BluezBus>(open ? open() : nullptr);
}

}  // namespace clikora::platform::linux
