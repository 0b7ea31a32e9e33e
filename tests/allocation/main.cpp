// Checks of what allocates, in a program of their own: operator new is replaced here to count
// every allocation of the process. The Qt run loop needs an application object, not a display.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "fakes/CountingNew.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
