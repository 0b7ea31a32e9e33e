// Image scaling and the bundled symbols that stand in for the system's.
#include "ui/TemplateImage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <filesystem>
#include <fstream>

#include "ui/SymbolImages.h"

namespace clikora::ui {
namespace {

TemplateImage filled(int width, int height, bool isTemplate) {
    TemplateImage image{QImage(width, height, QImage::Format_ARGB32_Premultiplied), isTemplate};
    image.image.fill(Qt::black);
    return image;
}

TEST(TemplateImage, ResizingGivesExactlyTheSizeAndKeepsTheTemplateFlag) {
    const TemplateImage square = filled(64, 64, true);
    const TemplateImage small = resized(square, QSizeF(14, 14));
    EXPECT_EQ(small.size(), QSizeF(14, 14));
    EXPECT_TRUE(small.isTemplate);
    EXPECT_EQ(square.size(), QSizeF(64, 64));  // the source is unchanged

    const TemplateImage plain = resized(filled(30, 30, false), QSizeF(20, 20));
    EXPECT_FALSE(plain.isTemplate);
}

// A wide image is squeezed to fill the square: no letterboxing.
TEST(TemplateImage, ResizingStretchesWithoutKeepingTheAspect) {
    TemplateImage wide{QImage(100, 50, QImage::Format_ARGB32_Premultiplied), false};
    wide.image.fill(Qt::transparent);
    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < 50; ++y) wide.image.setPixelColor(x, y, x < 50 ? Qt::red : Qt::blue);
    }
    const TemplateImage square = resized(wide, QSizeF(20, 20));
    ASSERT_EQ(square.image.size(), QSize(20, 20));
    for (int y : {0, 10, 19}) {
        EXPECT_EQ(square.image.pixelColor(2, y), QColor(Qt::red)) << y;
        EXPECT_EQ(square.image.pixelColor(17, y), QColor(Qt::blue)) << y;
    }
}

TEST(TemplateImage, ATemplateIconTakesThePalettesTextColour) {
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(10, 200, 30));
    const QIcon icon = toIcon(filled(8, 8, true), palette);
    const QImage drawn = icon.pixmap(QSize(8, 8)).toImage();
    EXPECT_EQ(drawn.pixelColor(4, 4), QColor(10, 200, 30));
    EXPECT_TRUE(toIcon(TemplateImage{}, palette).isNull());
}

TEST(SymbolImages, KnownSymbolsAreDrawnAndAnyOtherNameGivesNone) {
    const SymbolImages symbols(std::filesystem::path(CLIKORA_RESOURCES) / "icons" / "symbols");
    for (const char* name : {"computermouse", "computermouse.fill", "checkmark.circle.fill",
                             "xmark.circle.fill", "battery.50", "scope", "waveform.path.ecg"}) {
        const TemplateImage image = symbols.image(name, 13);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_TRUE(image.isTemplate) << name;
        EXPECT_DOUBLE_EQ(image.size().height(), 13) << name;
    }
    // Names come from stored profiles too: nothing outside the set is ever opened.
    for (const char* name :
         {"no.such.symbol", "", "../symbols/scope", "scope.svg", "/etc/passwd", "brand_logitech"}) {
        EXPECT_TRUE(symbols.image(name).isNull()) << name;
        EXPECT_FALSE(symbols.contains(name)) << name;
    }
    EXPECT_TRUE(symbols.image("scope", 0).isNull());
}

TEST(SymbolImages, AFileThatIsNoDrawingGivesNoImage) {
    std::string pattern = ::testing::TempDir() + "clikora-symbols-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    std::ofstream(folder / "broken.svg") << "<svg";
    std::ofstream(folder / "huge.svg") << std::string(100 * 1024, ' ');
    const SymbolImages symbols(folder);
    EXPECT_TRUE(symbols.image("broken").isNull());
    EXPECT_FALSE(symbols.contains("huge"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace clikora::ui
