#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace clikora {

// The process-wide instance of a service, which the application's composition root creates with
// its dependencies and installs; tests make instances of their own and install none. A service
// derives from ProcessWide<Itself>; destroying the installed instance uninstalls it.
template <class T>
class ProcessWide {
public:
    static T& shared() {
        T* instance = slot().load();
        if (!instance) {
            std::fprintf(stderr, "%s: used before the application installed it\n",
                         __PRETTY_FUNCTION__);
            std::abort();
        }
        return *instance;
    }
    static void setShared(T* instance) { slot().store(instance); }
    // The installed instance, or null (for hooks that may run before installation or after).
    static T* installed() { return slot().load(); }

protected:
    ProcessWide() = default;
    ~ProcessWide() { uninstall(); }
    // Derived destructors call this first, so that nothing reaches a half-destroyed instance.
    void uninstall() {
        T* self = static_cast<T*>(this);
        slot().compare_exchange_strong(self, nullptr);
    }

private:
    static std::atomic<T*>& slot() {
        static std::atomic<T*> instance{nullptr};
        return instance;
    }
};

}  // namespace clikora
