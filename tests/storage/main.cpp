#include <gtest/gtest.h>
#include <QCoreApplication>

// The repository and the file writers resume their coroutines on the event loop, so the tests
// run inside a QCoreApplication (QCoro::waitFor spins it).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
