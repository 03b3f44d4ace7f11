#include "editor/heap_trim.h"
#include "host/host_application.h"
#include "host/single_instance.h"

#include <QApplication>
#include <QStandardPaths>
#include <cstdio>

int main(int argc, char** argv) {
    nuv::HeapTrim::limitArenas();
    QApplication application(argc, argv);
    nuv::configureHostApplication(application);
    // One program per data folder: a second start brings the running one to the front and ends.
    nuv::SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    switch (instance.claim()) {
        case nuv::SingleInstance::Claim::HandedOver:
            return 0;
        case nuv::SingleInstance::Claim::Unreachable:
            std::fputs("nuv-formation-editor is already running on this data folder but does not answer.\n",
                       stderr);
            return 1;
        case nuv::SingleInstance::Claim::First:
            break;
    }
    nuv::HostApplication host(nuv::locateAssetDirectory());
    QObject::connect(&instance, &nuv::SingleInstance::activationRequested, &host,
                     [&host]() { host.activate(); });
    // Should every window close by some other way, quitting is still asked, never imposed.
    QObject::connect(&application, &QGuiApplication::lastWindowClosed, &host,
                     [&host]() { host.requestQuit(); });
    host.launch();
    return QApplication::exec();
}
