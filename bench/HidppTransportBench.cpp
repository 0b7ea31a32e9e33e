// One HID++ exchange as the host's side costs it, without the device's latency: the request
// framed, the input pipe's reports normalised as they arrive (three unrelated ones first, as
// a busy receiver delivers them), each matched against the request, the result cut out.
#include <benchmark/benchmark.h>

#include <deque>

#include "AllocationCounter.h"
#include "drivers/logitech/HidppCodec.h"

namespace {

using namespace clikora;

void BM_HidppFramingAndReplyMatching(benchmark::State& state) {
    const hidpp::Bytes motion{0x00, 0x05, 0x00, 0xFB, 0x00, 0x00};
    hidpp::Bytes foreign(19, 0);
    foreign[0] = 0x02;
    foreign[1] = 0x05;
    foreign[2] = 0x21;
    const hidpp::Bytes error10{0x01, 0x8F, 0x00, 0x16, 0x09, 0x00};
    hidpp::Bytes reply(19, 0);
    reply[0] = 0x02;
    reply[1] = 0x05;
    reply[2] = hidpp::functionByte(2);
    reply[3] = 0x03;
    reply[4] = 0x20;
    const std::pair<std::uint8_t, const hidpp::Bytes*> arrivals[] = {
        {0x02, &motion}, {0x11, &foreign}, {0x10, &error10}, {0x11, &reply}};
    const auto allocations = tAllocations;
    for (auto _ : state) {
        auto request = hidpp::request(0x02, 0x05, 2, {0x00});
        std::deque<hidpp::Bytes> pending;
        for (const auto& [id, bytes] : arrivals) {
            pending.push_back(hidpp::normalizedInputReport(id, *bytes));
        }
        hidpp::Bytes result;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (hidpp::classifyReply(*it, request[1], request[2], request[3]) ==
                hidpp::ReplyKind::success) {
                result = hidpp::replyResult(*it);
                pending.erase(it);
                break;
            }
        }
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(request);
    }
    perOperation(state, tAllocations - allocations);
}
BENCHMARK(BM_HidppFramingAndReplyMatching);

}  // namespace
