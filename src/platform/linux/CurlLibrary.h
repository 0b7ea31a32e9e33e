#pragma once

#include <curl/curl.h>

namespace clikora::platform::linux {

// libcurl, loaded when the first HTTP request needs it rather than with the program: it and the
// TLS, Kerberos and LDAP libraries it pulls in took most of a headless start, which sends
// nothing unless analytics are configured. The functions keep libcurl's own signatures.
struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_timeout) multi_timeout;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_url) url;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_cleanup) url_cleanup;

    // Loads the library and runs its global initialisation once, from any thread; none when the
    // library or one of its functions cannot be found (then there is no HTTP).
    static const CurlLibrary* get();
};

}  // namespace clikora::platform::linux
