#include "platform/linux/GlibcStackTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace clikora {
namespace {

using platform::StackLineParts;
using platform::UncaughtException;
using platform::linux::GlibcStackTrace;

TEST(GlibcStackTrace, SplitsItsOwnLines) {
    const GlibcStackTrace trace;
    const std::pair<const char*, std::optional<StackLineParts>> cases[] = {
        {"/usr/lib/x86_64-linux-gnu/libc.so.6(__libc_start_main+0x85) [0x7f0c2a429e40]",
         StackLineParts{"libc.so.6", "__libc_start_main+0x85"}},
        {"/opt/clikora/clikora(_ZN7clikora14PostHogTracker5flushEv+0x1d) [0x55d0c1a2b3c4]",
         StackLineParts{"clikora", "clikora::PostHogTracker::flush()+0x1d"}},
        {"  /lib/libfoo.so(_ZN3foo3barEi-0x10) [0x1a]\n",
         StackLineParts{"libfoo.so", "foo::bar(int)-0x10"}},
        {"./clikora(+0x1234) [0x55d0c1a2b3c4]",
         StackLineParts{"clikora", "./clikora(+0x1234) [0x55d0c1a2b3c4]"}},
        {"/lib/libfoo.so() [0x7f00]", StackLineParts{"libfoo.so", "/lib/libfoo.so() [0x7f00]"}},
        {"/home/a user/My (Beta) App/clikora(main+0x10) [0x1]",
         StackLineParts{"clikora", "main+0x10"}},
        {"clikora(not_mangled+0x2) [0x2]", StackLineParts{"clikora", "not_mangled+0x2"}},
        {"[0x7f0c2a429e40]", StackLineParts{"", "[0x7f0c2a429e40]"}},
        // Other layouts are not this platform's.
        {"3   Clikora   0x0000000100001234 main + 52", std::nullopt},
        {"/lib/libfoo.so(sym+0x1) [0xZZ]", std::nullopt},
        {"/lib/libfoo.so sym [0x1]", std::nullopt},
        {"[]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(trace.parseLine(line), expected) << line;
    }
}

TEST(GlibcStackTrace, GivesTheCallingThreadsStackInItsOwnLayout) {
    const GlibcStackTrace trace;
    const auto lines = trace.currentStackLines();
    ASSERT_GE(lines.size(), 3u);
    bool sawThisProgram = false;
    for (const auto& line : lines) {
        const auto parts = trace.parseLine(line);
        ASSERT_TRUE(parts.has_value()) << line;
        sawThisProgram = sawThisProgram || parts->image == "analytics_tests";
    }
    EXPECT_TRUE(sawThisProgram);
}

void reportToStderr(const UncaughtException& exception) {
    std::fprintf(stderr, "uncaught <%s> reason <%s> lines %s\n", exception.typeName.c_str(),
                 exception.reason ? exception.reason->c_str() : "none",
                 exception.stackLines.size() >= 3 ? "many" : "few");
}

TEST(GlibcStackTraceDeathTest, ReportsAnUncaughtExceptionThenEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            GlibcStackTrace trace;
            trace.setUncaughtExceptionHandler(reportToStderr);
            std::thread([] { throw std::runtime_error("disk on fire"); }).join();
        },
        "uncaught <std::runtime_error> reason <disk on fire> lines many");
    EXPECT_DEATH(
        {
            GlibcStackTrace trace;
            trace.setUncaughtExceptionHandler(reportToStderr);
            std::thread([] { throw 42; }).join();
        },
        "uncaught <int> reason <none> lines many");
}

}  // namespace
}  // namespace clikora
