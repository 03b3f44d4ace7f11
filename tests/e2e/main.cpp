#include "host/host_application.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QStandardPaths>

int main(int argc, char** argv) {
    // Test mode keeps the application-support folder under the fixture's own HOME.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    nuv::configureHostApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
