// The bundled symbol set against what the code asks of it, and how its pictures are kept.
#include <gtest/gtest.h>

#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "state/AppStateTestSupport.h"
#include "ui/PageTestSupport.h"
#include "ui/ProfileManagerSheet.h"
#include "ui/SymbolImages.h"
#include "ui/Symbols.h"

namespace clikora::testing {
namespace {

const std::filesystem::path kResources = CLIKORA_RESOURCES;

struct Request {
    std::string name;
    std::string where;
};

// Every symbol name a source file of the program asks for: each dotted lower-case literal
// ("chevron.right"; reverse domain names such as "org.bluez" and shared libraries such as
// "libcurl.so.4" are none), and each plain word
// handed straight to a symbol call ("plus").
std::vector<Request> requestedSymbols() {
    static const std::regex literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re");
    static const std::regex call(
        R"re((?:symbolIcon|symbolLabel|CircleIcon|setSymbol\([^,()]+,)\s*\(?\s*"([a-z][a-z0-9.]*)")re");
    static const std::set<std::string> domains = {"org", "com", "net", "io"};
    std::vector<Request> found;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(kResources / ".." / "src")) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        std::ifstream file(entry.path());
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            const std::string where =
                entry.path().filename().string() + ":" + std::to_string(number);
            for (const std::regex* pattern : {&literal, &call}) {
                for (auto match = std::sregex_iterator(line.begin(), line.end(), *pattern);
                     match != std::sregex_iterator(); ++match) {
                    const std::string name = (*match)[1];
                    if (domains.count(name.substr(0, name.find('.')))) continue;
                    if (name.find(".so") != std::string::npos) continue;
                    found.push_back({name, where});
                }
            }
        }
    }
    return found;
}

TEST(SymbolSet, HoldsEverySymbolTheCodeAsksFor) {
    const ui::SymbolImages symbols(kResources / "icons" / "symbols");
    const auto requests = requestedSymbols();
    ASSERT_GT(requests.size(), 40u);  // the scan found the sources
    for (const auto& request : requests) {
        EXPECT_TRUE(symbols.contains(request.name))
            << request.name << " asked for at " << request.where;
        EXPECT_FALSE(symbols.image(request.name, 16).isNull()) << request.name;
    }
}

// A drawing is read once: later pictures come from what was read, each size, pixel ratio and
// colour drawn once.
TEST(SymbolSet, DrawingsAreReadOnceAndPicturesKept) {
    const std::filesystem::path folder =
        ::testing::TempDir() + "clikora-symbol-cache-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kResources / "icons" / "symbols" / "scope.svg", folder / "scope.svg",
                               std::filesystem::copy_options::overwrite_existing);
    const ui::SymbolImages symbols(folder);
    std::filesystem::remove_all(folder);

    const QPixmap blue = symbols.tinted("scope", 16, 2.0, Qt::blue);
    ASSERT_FALSE(blue.isNull());
    EXPECT_EQ(blue.size(), QSize(32, 32));
    EXPECT_EQ(blue.devicePixelRatio(), 2.0);
    EXPECT_EQ(symbols.tinted("scope", 16, 2.0, Qt::blue).cacheKey(), blue.cacheKey());
    const QPixmap red = symbols.tinted("scope", 16, 2.0, Qt::red);
    EXPECT_NE(red.cacheKey(), blue.cacheKey());
    EXPECT_EQ(symbols.tinted("scope", 16, 1.0, Qt::blue).size(), QSize(16, 16));
    EXPECT_TRUE(symbols.tinted("none", 16, 1.0, Qt::blue).isNull());
}

// Each icon of the profile grid has art of its own and a name a person reads.
TEST(SymbolSet, EveryProfileIconIsDistinctAndNamed) {
    std::set<QByteArray> drawings;
    for (const std::string_view name : ui::profileIcons) {
        ASSERT_EQ(ui::profileIconSymbol(name), name) << name;  // no fallback to the mouse
        const QIcon icon = ui::symbolIcon(name);
        ASSERT_FALSE(icon.isNull()) << name;
        const QImage drawn = icon.pixmap(QSize(18, 18), 1.0).toImage();
        drawings.insert(
            QByteArray(reinterpret_cast<const char*>(drawn.constBits()), drawn.sizeInBytes()));
        const std::string title = ui::profileIconTitle(name);
        EXPECT_FALSE(title.empty());
        EXPECT_EQ(title.find('_'), std::string::npos) << title;
    }
    EXPECT_EQ(drawings.size(), ui::profileIcons.size());
    EXPECT_EQ(ui::profileIconTitle("brand_logitech"), "Logitech");
    // A brand the set lacks is drawn as the mouse.
    EXPECT_EQ(ui::profileIconSymbol("brand_unknown"), "computermouse");
}

struct ProfileSheetNames : AppStateFixture {};

TEST_F(ProfileSheetNames, TheGridShowsReadableNames) {
    auto store = makeStore();
    ui::ProfileManagerSheet sheet(*store);
    auto* cell = child<QToolButton>(&sheet, "icon_brand_steelseries");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->toolTip(), "SteelSeries");
    EXPECT_EQ(child<QToolButton>(&sheet, "icon_computermouse")->toolTip(), "Mouse");
}

}  // namespace
}  // namespace clikora::testing
