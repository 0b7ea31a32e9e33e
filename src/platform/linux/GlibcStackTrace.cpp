#include "platform/linux/GlibcStackTrace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace clikora::platform::linux {

namespace {

constexpr int kMaxFrames = 128;

std::string demangled(const std::string& name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string result = (status == 0 && text) ? std::string(text) : name;
    std::free(text);
    return result;
}

std::vector<std::string> backtraceLines() {
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    std::vector<std::string> lines;
    if (count <= 0) return lines;
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols) return lines;
    lines.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) lines.emplace_back(symbols[i] ? symbols[i] : "");
    std::free(symbols);
    return lines;
}

bool isHexAddress(std::string_view text) {
    if (text.size() < 3 || text.substr(0, 2) != "0x") return false;
    for (char c : text.substr(2)) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    return true;
}

std::string_view trimmedSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::mutex gHandlerMutex;
std::shared_ptr<const StackTrace::UncaughtExceptionHandler> gHandler;
std::atomic<bool> gTerminating{false};

std::shared_ptr<const StackTrace::UncaughtExceptionHandler> installedHandler() {
    std::lock_guard guard(gHandlerMutex);
    return gHandler;
}

[[noreturn]] void onTerminate() {
    // A failure inside the report itself ends the process at once.
    if (gTerminating.exchange(true)) std::abort();
    // std::terminate without an exception (a direct call, a broken noexcept promise with no
    // exception in flight) is not reported: only uncaught exceptions are.
    if (std::exception_ptr current = std::current_exception()) {
        UncaughtException exception;
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            exception.typeName = demangled(type->name());
        }
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& caught) {
            exception.reason = caught.what();
        } catch (...) {
        }
        exception.stackLines = backtraceLines();
        if (auto handler = installedHandler(); handler && *handler) {
            try {
                (*handler)(exception);
            } catch (...) {
            }
        }
    }
    std::abort();
}

}  // namespace

std::vector<std::string> GlibcStackTrace::currentStackLines() const {
    return backtraceLines();
}

std::optional<StackLineParts> GlibcStackTrace::parseLine(std::string_view line) const {
    const std::string_view text = trimmedSpaces(line);
    if (text.empty() || text.back() != ']') return std::nullopt;
    const auto open = text.rfind('[');
    if (open == std::string_view::npos) return std::nullopt;
    if (!isHexAddress(text.substr(open + 1, text.size() - open - 2))) return std::nullopt;

    // "[0x...]" alone: no image is known.
    const std::string_view head = trimmedSpaces(text.substr(0, open));
    if (head.empty()) return StackLineParts{"", std::string(text)};

    if (head.back() != ')') return std::nullopt;
    const auto paren = head.rfind('(');
    if (paren == std::string_view::npos) return std::nullopt;
    const std::string_view path = head.substr(0, paren);
    const std::string_view inner = head.substr(paren + 1, head.size() - paren - 2);

    const auto slash = path.rfind('/');
    const std::string_view image = slash == std::string_view::npos ? path : path.substr(slash + 1);

    // "symbol+0x1d" or "symbol-0x10"; without a name ("+0x1234", "") the line says more.
    std::string symbol(text);
    const auto sign = inner.find_last_of("+-");
    const bool hasOffset = sign != std::string_view::npos && isHexAddress(inner.substr(sign + 1));
    const std::string_view name = hasOffset ? inner.substr(0, sign) : inner;
    if (!name.empty()) {
        symbol = demangled(std::string(name));
        if (hasOffset) symbol += inner.substr(sign);
    }
    return StackLineParts{std::string(image), std::move(symbol)};
}

void GlibcStackTrace::setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
    {
        std::lock_guard guard(gHandlerMutex);
        gHandler = std::make_shared<const UncaughtExceptionHandler>(std::move(handler));
    }
    std::set_terminate(&onTerminate);
}

}  // namespace clikora::platform::linux
