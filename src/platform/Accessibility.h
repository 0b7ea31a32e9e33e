#pragma once

namespace clikora::platform {

// Whether the process may watch and alter the input event stream.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // With `prompt`, the platform may ask the user to grant the permission first.
    virtual bool isProcessTrusted(bool prompt) = 0;
};

}  // namespace clikora::platform
