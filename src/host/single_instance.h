#pragma once

// One program per data folder. The first start takes an exclusive lock on the folder and listens
// on a local socket named after it; a later start finds the lock taken, asks the running program
// to bring its editor window to the front, and ends. The lock is the kernel's (flock), so a
// program that was killed leaves no lock behind: the next start takes it over at once.

#include <QObject>
#include <QString>

class QLocalServer;

namespace nuv {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Claim {
        First,       // this program holds the folder and listens for later starts
        HandedOver,  // another program holds it and has been asked to come to the front
        Unreachable  // another program holds it but could not be reached
    };

    explicit SingleInstance(QString dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocking for a moment while another program holds the folder (its socket may be a few
    // milliseconds behind its lock); called before any window or engine exists.
    Claim claim();
    bool holdsFolder() const noexcept { return lockFd_ >= 0; }

    // The socket's name for a data folder: the same for every start on that folder by this user.
    static QString serverName(const QString& dataFolder);
    // The lock file inside the data folder.
    static constexpr const char* kLockFileName = "nuv-formation-editor.lock";

  signals:
    // A later start on the same folder asked this program to show its editor window.
    void activationRequested();

  private:
    enum class Lock { Taken, Held, Impossible };
    Lock lockFolder();
    void listen();
    bool tellRunningProgram() const;

    QString dataFolder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;  // child
};

}  // namespace nuv
