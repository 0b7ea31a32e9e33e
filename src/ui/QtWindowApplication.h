#pragma once

#include "app/WindowSystem.h"

namespace clikora::ui {

// The application object on Qt. There is no Dock here: the activation policy is only kept, and
// bringing the program forward raises and activates its window.
class QtWindowApplication final : public WindowApplication {
public:
    std::vector<Window*> windows() const override;
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    void activateIgnoringOtherApps() override;
    bool isHidden() const override { return hidden_; }

    ActivationPolicy activationPolicy() const { return policy_; }
    // Qt reports the application hidden on platforms that hide applications as a whole.
    void setHidden(bool hidden) { hidden_ = hidden; }

private:
    ActivationPolicy policy_ = ActivationPolicy::regular;
    bool hidden_ = false;
};

}  // namespace clikora::ui
