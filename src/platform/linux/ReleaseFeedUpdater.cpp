#include "platform/linux/ReleaseFeedUpdater.h"

#include "platform/Bundle.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "platform/linux/ReleaseFeed.h"
#include "platform/linux/XdgUrlOpener.h"

namespace clikora::platform::linux {

namespace {
std::string infoText(const Bundle& bundle, std::string_view key) {
    const auto value = bundle.infoValue(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? *text : std::string();
}
}  // namespace

ReleaseFeedUpdater::ReleaseFeedUpdater(HttpClient& http, RunLoop& mainLoop, const Bundle& bundle)
    : http_(http),
      mainLoop_(mainLoop),
      feedUrl_(infoText(bundle, feedUrlKey)),
      currentVersion_(infoText(bundle, "CFBundleVersion")),
      self_(std::make_shared<ReleaseFeedUpdater*>(this)) {}

ReleaseFeedUpdater::~ReleaseFeedUpdater() {
    *self_ = nullptr;
}

void ReleaseFeedUpdater::start(UpdaterDelegate* delegate) {
    delegate_ = delegate;
}

void ReleaseFeedUpdater::checkForUpdateInformation() {
    check();
}

// There is no interface of the updater's own to show: the outcome reaches the application
// through the delegate as after a silent check.
void ReleaseFeedUpdater::checkForUpdates() {
    check();
}

void ReleaseFeedUpdater::check() {
    std::weak_ptr<ReleaseFeedUpdater*> weak = self_;
    // A web address by its form alone: asking the HTTP client would load its library here, on
    // the main loop. Whatever else is wrong with the address, the request's answer says.
    if (!XdgUrlOpener::isWebAddress(feedUrl_)) {
        // Later, like every outcome: a check returns before its delegate hears of it.
        mainLoop_.post([weak] {
            if (auto self = weak.lock(); self && *self) {
                (*self)->finish(Outcome::failed, {}, "No release feed is configured.");
            }
        });
        return;
    }
    HttpRequest request;
    request.method = HttpRequest::Method::get;
    request.url = feedUrl_;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = timeout;
    http_.post(std::move(request), &mainLoop_, [weak](const HttpResponse& response) {
        const auto self = weak.lock();
        if (!self || !*self) return;
        ReleaseFeedUpdater& updater = **self;
        if (!response.status || *response.status != 200) {
            updater.finish(Outcome::failed, {},
                           response.status ? "The release feed answered " +
                                                 std::to_string(*response.status) + "."
                                           : response.error);
            return;
        }
        const auto feed = ReleaseFeed::parse(response.body);
        if (!feed) {
            updater.finish(Outcome::failed, {}, "The release feed could not be read.");
            return;
        }
        const auto current = ReleaseFeed::parseVersion(updater.currentVersion_);
        if (current && feed->isNewerThan(*current)) {
            updater.finish(Outcome::found, UpdateItem{feed->shortVersionString}, {});
        } else {
            updater.finish(Outcome::noneNewer, {}, "No newer release.");
        }
    });
}

void ReleaseFeedUpdater::finish(Outcome outcome, const UpdateItem& found,
                                const std::string& error) {
    if (!delegate_) return;
    switch (outcome) {
        case Outcome::found:
            delegate_->didFindValidUpdate(found);
            break;
        case Outcome::noneNewer:
            delegate_->updaterDidNotFindUpdate(error);
            break;
        case Outcome::failed:
            delegate_->updaterDidAbortCheck(error);
            break;
    }
}

}  // namespace clikora::platform::linux
