// The widget tests need a QApplication for their whole run; Qt's offscreen platform gives them
// one without a display, the same on every machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/SymbolImages.h"

namespace {
// The offscreen platform says, for every window, which window-manager requests it ignores.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg) std::abort();
}
}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(quietOffscreenNotes);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Without a runtime folder Qt makes one under /tmp and leaves it there; give it one of ours.
    std::string runtimeFolder;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::string pattern = (std::filesystem::temp_directory_path() / "clikora-ui-XXXXXX");
        if (::mkdtemp(pattern.data())) {
            runtimeFolder = pattern;
            ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
        }
    }
    int status;
    {
        QApplication application(argc, argv);
        // The pages draw the shipped symbols, as the program does.
        clikora::ui::SymbolLibrary::use(CLIKORA_RESOURCES);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (!runtimeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeFolder, ignored);
    }
    return status;
}
