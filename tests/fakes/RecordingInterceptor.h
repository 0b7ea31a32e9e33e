#pragma once

#include <mutex>
#include <variant>
#include <vector>

#include "input/InputInterception.h"

namespace clikora::testing {

// Records what the settings store asks of input interception, in order.
class RecordingInterceptor final : public InputInterception {
public:
    struct Start {
        InputConfiguration configuration;
    };
    struct Stop {};
    struct StartDetection {};
    struct StopDetection {};
    using Call = std::variant<Start, Stop, StartDetection, StopDetection>;

    void start(const InputConfiguration& configuration) override {
        calls.push_back(Start{configuration});
    }
    void stop() override { calls.push_back(Stop{}); }
    void startDetection(DetectionCallback completion) override {
        detection = std::move(completion);
        calls.push_back(StartDetection{});
    }
    void stopDetection() override {
        detection = nullptr;
        calls.push_back(StopDetection{});
    }
    void setActivityHandler(ActivityHandler handler) override {
        activityHandler = std::move(handler);
    }

    template <class Kind>
    std::size_t count() const {
        std::size_t n = 0;
        for (const auto& call : calls) n += std::holds_alternative<Kind>(call);
        return n;
    }
    std::size_t startCount() const { return count<Start>(); }
    std::size_t stopCount() const { return count<Stop>(); }
    std::size_t stopDetectionCount() const { return count<StopDetection>(); }
    const InputConfiguration& lastStart() const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (auto* start = std::get_if<Start>(&*it)) return start->configuration;
        }
        throw std::logic_error("no start");
    }

    std::vector<Call> calls;
    ActivityHandler activityHandler;
    DetectionCallback detection;
};

}  // namespace clikora::testing
