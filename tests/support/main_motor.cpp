// The engine's tests run under a QCoreApplication: event loops, timers and sockets work, and no
// widget can be made, as in the collector without a display.
#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
