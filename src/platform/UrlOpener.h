#pragma once

#include <string_view>

namespace clikora::platform {

// Opens a web address in the user's browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the address was handed to the browser; callers that ignore the outcome may.
    virtual bool open(std::string_view url) = 0;
};

}  // namespace clikora::platform
