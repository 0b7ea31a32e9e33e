#include "drivers/MouseDeviceDriver.h"

#include <gtest/gtest.h>

#include "fakes/SimHidWorld.h"

namespace clikora {
namespace {

// A driver that supplies only what has no default.
class MinimalDriver final : public MouseDeviceDriver {
public:
    MinimalDriver(platform::HidDeviceRef device, std::int64_t location)
        : device_(std::move(device)), location_(location) {}
    std::string driverID() const override { return "minimal"; }
    std::int64_t locationID() const override { return location_; }
    bool represents(const platform::HidDevice& device) const override {
        return &device == device_.get();
    }
    MouseDriverMetrics readMetrics() override { return readMetrics(MouseDriverMetricFields::all); }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields) override { return {}; }

private:
    platform::HidDeviceRef device_;
    std::int64_t location_;
};

// Supplies a score of its own and nothing else that has a default.
class ScoringDriver final : public MouseDeviceDriver {
public:
    explicit ScoringDriver(std::int64_t score) : score_(score) {}
    std::string driverID() const override { return "scoring"; }
    std::int64_t locationID() const override { return 0; }
    bool represents(const platform::HidDevice&) const override { return true; }
    std::int64_t bindingScore(const MouseDeviceTarget&) const override { return score_; }
    MouseDriverMetrics readMetrics() override { return {}; }
    MouseDriverMetrics readMetrics(MouseDriverMetricFields) override { return {}; }

private:
    std::int64_t score_;
};

TEST(MouseDeviceDriver, DefaultsOfADriverThatSuppliesOnlyTheRequiredParts) {
    testing::SimHidWorld world;
    auto own = world.device({});
    auto other = world.device({});
    auto driver = std::make_shared<MinimalDriver>(own, -42);
    EXPECT_TRUE(driver->pollingRateOptions().empty());
    EXPECT_FALSE(driver->canChangeDPI());
    EXPECT_FALSE(driver->canChangePollingRate());
    EXPECT_FALSE(driver->canChangeLighting());
    EXPECT_FALSE(driver->reportsConnectionState());
    EXPECT_EQ(driver->writePolicy(), MouseDriverWritePolicy::verifiedRoundTrip);
    EXPECT_EQ(driver->sessionKey(), "minimal|-42");
    EXPECT_EQ(driver->probeLog(), nullptr);
    EXPECT_FALSE(driver->reportedConnectionType());
    EXPECT_FALSE(driver->setDPI(800, {400, 800}));
    EXPECT_FALSE(driver->setPollingRate(1000));
    EXPECT_FALSE(driver->setLighting(MouseLightingZone{}));
    for (auto setting : allCases<MouseDriverSetting>()) {
        EXPECT_EQ(driver->verifyRoundTrip(setting), MouseDriverVerificationResult::unavailable);
    }

    const MouseDeviceTarget ownTarget{own, "device|1", 1, 2, "Mouse", 3};
    const MouseDeviceTarget otherTarget{other, "device|2", 1, 2, "Mouse", 3};
    EXPECT_EQ(driver->bindingScore(ownTarget), 100);
    EXPECT_EQ(driver->bindingScore(otherTarget), 0);
    EXPECT_EQ(driver->makeSession(ownTarget), driver);
    EXPECT_EQ(driver->makeSession(otherTarget), nullptr);
}

TEST(MouseDeviceDriver, DefaultSessionsFollowTheDriversOwnScore) {
    testing::SimHidWorld world;
    const MouseDeviceTarget target{world.device({}), "device|1", {}, {}, "", {}};
    for (std::int64_t score : {0, -1}) {
        auto driver = std::make_shared<ScoringDriver>(score);
        EXPECT_EQ(driver->makeSession(target), nullptr) << score;
    }
    auto driver = std::make_shared<ScoringDriver>(1);
    EXPECT_EQ(driver->makeSession(target), driver);
}

TEST(MouseDriverMetricFields, IsABitSetOverItsRawValue) {
    using F = MouseDriverMetricFields;
    EXPECT_EQ(F::all.rawValue(), 0x7F);
    EXPECT_EQ(F().rawValue(), 0);
    EXPECT_TRUE(F().isEmpty());
    EXPECT_EQ(F({F::connection, F::battery, F::dpi, F::pollingRate, F::name, F::capabilities,
                 F::lighting}),
              F::all);
    EXPECT_EQ(F::capabilities.rawValue(), 0x20);
    EXPECT_TRUE(F::all.contains(F::lighting));
    EXPECT_FALSE(F::capabilities.contains(F::dpi));
    F mask{F::dpi, F::battery};
    EXPECT_EQ(mask.rawValue(), 0x06);
    mask.insert(F::name);
    mask.remove(F::battery);
    EXPECT_EQ(mask, F({F::dpi, F::name}));
    EXPECT_EQ(mask.unionWith(F::battery).rawValue(), 0x16);
    EXPECT_EQ(mask.intersection(F::dpi), F::dpi);
    EXPECT_EQ(mask.symmetricDifference(F{F::dpi, F::battery}), F({F::name, F::battery}));
    EXPECT_EQ(F::all.subtracting(mask).rawValue(), 0x6B);
    EXPECT_TRUE(mask.isSubset(F::all));
    EXPECT_TRUE(F::all.isSuperset(mask));
    EXPECT_TRUE(mask.isDisjoint(F::battery));
    EXPECT_EQ(F(0x80).rawValue(), 0x80);  // a bit without a member is kept
}

TEST(MouseDriverValueTypes, RawTextsTitlesAndIcons) {
    EXPECT_EQ(fromRaw<MouseDriverSetting>("polling_rate"), MouseDriverSetting::pollingRate);
    EXPECT_FALSE(fromRaw<MouseDriverSetting>("pollingRate"));
    EXPECT_EQ(allCases<MouseDriverSetting>()[0], MouseDriverSetting::dpi);

    EXPECT_EQ(fromRaw<MouseConnectionType>("wirelessReceiver"),
              MouseConnectionType::wirelessReceiver);
    EXPECT_FALSE(fromRaw<MouseConnectionType>("Bluetooth"));
    EXPECT_EQ(title(MouseConnectionType::wirelessReceiver), "2.4 GHz");
    EXPECT_EQ(iconName(MouseConnectionType::usb), "cable.connector");
    std::vector<std::string_view> titles;
    for (auto type : allCases<MouseConnectionType>()) titles.push_back(title(type));
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string_view>{"2.4 GHz", "Bluetooth", "USB", "Unknown"}));

    EXPECT_EQ(title(MouseLightingEffect::cycle), "Color cycle");
    EXPECT_FALSE(usesColor(MouseLightingEffect::off));
    EXPECT_FALSE(supportsIntensity(MouseLightingEffect::off));
    EXPECT_FALSE(supportsDuration(MouseLightingEffect::off));
    EXPECT_FALSE(usesColor(MouseLightingEffect::cycle));
    EXPECT_TRUE(supportsIntensity(MouseLightingEffect::cycle));
    EXPECT_TRUE(supportsDuration(MouseLightingEffect::cycle));
    EXPECT_TRUE(usesColor(MouseLightingEffect::breathing));
    EXPECT_FALSE(supportsIntensity(MouseLightingEffect::solid));
    EXPECT_FALSE(fromRaw<MouseLightingEffect>("Solid"));
}

TEST(MouseDriverValueTypes, LightingZonesCompareEveryFieldInOrder) {
    const MouseLightingZone zone{1,
                                 "Logo",
                                 {MouseLightingEffect::off, MouseLightingEffect::solid},
                                 true,
                                 MouseLightingEffect::solid,
                                 {255, 0, 16},
                                 100,
                                 1000};
    auto longer = zone;
    longer.durationMs = 2000;
    EXPECT_NE(zone, longer);
    auto reordered = zone;
    reordered.supportedEffects = {MouseLightingEffect::solid, MouseLightingEffect::off};
    EXPECT_NE(zone, reordered);
    auto copy = zone;
    EXPECT_EQ(zone, copy);
    copy.color.blue = 17;
    EXPECT_NE(zone, copy);
}

}  // namespace
}  // namespace clikora
