#include "app/entry_points.h"
#include "host/host_application.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    nuv::configureHostApplication(application);
    nuv::HostApplication host(nuv::appEntryPoints(), nuv::locateAssetDirectory());
    host.launch();
    return QApplication::exec();
}
