#include <gtest/gtest.h>
#include <QApplication>
#include <QStandardPaths>

// Widget tests need a QApplication; the ctest environment selects the offscreen platform.
int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
