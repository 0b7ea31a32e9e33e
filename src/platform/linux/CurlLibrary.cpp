#include "platform/linux/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace clikora::platform::linux {

namespace {

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const CurlLibrary* load() {
    // The soname of the ABI the headers describe; never unloaded.
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CurlLibrary curl;
    const bool complete = find(library, "curl_global_init", curl.global_init) &&
                          find(library, "curl_easy_init", curl.easy_init) &&
                          find(library, "curl_easy_setopt", curl.easy_setopt) &&
                          find(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                          find(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                          find(library, "curl_easy_strerror", curl.easy_strerror) &&
                          find(library, "curl_slist_append", curl.slist_append) &&
                          find(library, "curl_slist_free_all", curl.slist_free_all) &&
                          find(library, "curl_multi_init", curl.multi_init) &&
                          find(library, "curl_multi_cleanup", curl.multi_cleanup) &&
                          find(library, "curl_multi_add_handle", curl.multi_add_handle) &&
                          find(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                          find(library, "curl_multi_perform", curl.multi_perform) &&
                          find(library, "curl_multi_poll", curl.multi_poll) &&
                          find(library, "curl_multi_wakeup", curl.multi_wakeup) &&
                          find(library, "curl_multi_timeout", curl.multi_timeout) &&
                          find(library, "curl_multi_info_read", curl.multi_info_read) &&
                          find(library, "curl_url", curl.url) &&
                          find(library, "curl_url_set", curl.url_set) &&
                          find(library, "curl_url_cleanup", curl.url_cleanup);
    if (!complete || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &curl;
}

}  // namespace

const CurlLibrary* CurlLibrary::get() {
    static std::once_flag once;
    static const CurlLibrary* loaded = nullptr;
    std::call_once(once, [] { loaded = load(); });
    return loaded;
}

}  // namespace clikora::platform::linux
