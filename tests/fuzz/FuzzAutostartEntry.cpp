// An autostart entry is a file the user, the desktop or another program may have written: reading
// the program it starts must never crash, and an entry written for a program must read back as
// that program.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/XdgLoginItem.h"

using clikora::platform::linux::XdgLoginItem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)XdgLoginItem::startedProgram(text);
    const std::string path = "/" + std::string(text);
    if (auto entry = XdgLoginItem::desktopEntry("Clikora", path)) {
        const auto program = XdgLoginItem::startedProgram(*entry);
        if (!program || program->string() != path) std::abort();
    }
    return 0;
}
