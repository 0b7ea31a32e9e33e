// The widget tests need a QApplication for their whole run; Qt's offscreen platform gives them
// one without a display, the same on every machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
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
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (!runtimeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeFolder, ignored);
    }
    return status;
}
