// The profile icons of a tray menu with many profiles: each row asks for the same brand mark.
// With the shared set a row costs a lookup; drawing the mark anew from its file for every row
// is what the menu paid before the set kept its pictures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdlib>
#include <filesystem>

#include "app/StatusMenu.h"
#include "ui/QtStatusBar.h"
#include "ui/QtStatusMenu.h"
#include "ui/SymbolImages.h"

namespace {

const std::filesystem::path kResources = CLIKORA_RESOURCES;

clikora::MenuImage brandMark() {
    return clikora::MenuImage{clikora::MenuImage::Source::asset, "brand_logitech",
                              clikora::MenuImage::Size{14, 14}, true};
}

void BM_ProfileIconsFromTheSharedSet(benchmark::State& state) {
    const clikora::ui::BundledMenuImages images(kResources / "icons" / "symbols",
                                                kResources / "icons" / "assets");
    for (auto _ : state) {
        for (int row = 0; row < state.range(0); ++row) {
            const QIcon icon = clikora::ui::menuIcon(brandMark(), images);
            benchmark::DoNotOptimize(icon.pixmap(QSize(14, 14), 2.0).cacheKey());
        }
    }
}
BENCHMARK(BM_ProfileIconsFromTheSharedSet)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ProfileIconsDrawnAnewFromTheirFile(benchmark::State& state) {
    const QString file =
        QString::fromStdString((kResources / "icons" / "assets" / "brand_logitech.svg").string());
    for (auto _ : state) {
        for (int row = 0; row < state.range(0); ++row) {
            QSvgRenderer drawing(file);
            QImage picture(32, 32, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            drawing.render(&painter, QRectF(0, 0, 32, 32));
            painter.end();
            benchmark::DoNotOptimize(picture.constBits());
        }
    }
}
BENCHMARK(BM_ProfileIconsDrawnAnewFromTheirFile)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
