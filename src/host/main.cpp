#include "app/startup/entry_points.h"
#include "host/host_application.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    nuv::configureHostApplication(application);
    nuv::HostApplication host(nuv::appEntryPoints(), nuv::locateAssetDirectory());
    // Should every window close by some other way, quitting is still asked, never imposed.
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &host, [&host]() { host.requestQuit(); });
    host.launch();
    return QApplication::exec();
}
