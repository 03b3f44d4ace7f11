#include "host/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace nuv {

namespace {

constexpr QByteArrayView kActivate = "activate\n";
// How long a later start keeps trying to reach the program that holds the lock.
constexpr int kReachMs = 10000;
constexpr int kRetryMs = 50;

int openForLock(const QString& folder) {
    const QByteArray lockPath =
        QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(SingleInstance::kLockFileName)));
    int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return fd;
    // A folder the user made read-only: the lock file that is there, else the folder itself.
    fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) return fd;
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

SingleInstance::SingleInstance(QString dataFolder, QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::serverName(const QString& dataFolder) {
    const QFileInfo info(dataFolder);
    const QString canonical = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                                                 : info.canonicalFilePath();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(static_cast<qulonglong>(::getuid())));
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(canonical.toUtf8());
    return QStringLiteral("nuv-formation-editor-") + QString::fromLatin1(hash.result().toHex().left(24));
}

SingleInstance::Claim SingleInstance::claim() {
    if (lockFd_ >= 0) return Claim::First;
    switch (lockFolder()) {
        case Lock::Taken:
            listen();
            return Claim::First;
        case Lock::Impossible:
            // The folder cannot even be made or opened: nothing in it can be written either, and
            // the program says why once it tries.
            return Claim::First;
        case Lock::Held:
            break;
    }
    return tellRunningProgram() ? Claim::HandedOver : Claim::Unreachable;
}

SingleInstance::Lock SingleInstance::lockFolder() {
    QDir().mkpath(dataFolder_);
    const int fd = openForLock(dataFolder_);
    if (fd < 0) return Lock::Impossible;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Lock::Held : Lock::Impossible;
    }
    lockFd_ = fd;
    return Lock::Taken;
}

void SingleInstance::listen() {
    const QString name = serverName(dataFolder_);
    // Whoever holds the lock owns the name: a socket left by a killed program is removed.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        qWarning().noquote() << "single instance: cannot listen on" << name << server_->errorString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // One line asks for the window; the message may arrive in pieces.
            auto read = [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64) socket->abort();
                    return;
                }
                socket->readLine(64);
                socket->disconnectFromServer();
                emit activationRequested();
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            read();
        }
    });
}

bool SingleInstance::tellRunningProgram() const {
    const QString name = serverName(dataFolder_);
    const QDeadlineTimer deadline(kReachMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(kRetryMs * 4)) {
            socket.write(kActivate.data(), kActivate.size());
            const bool sent = socket.waitForBytesWritten(kRetryMs * 20);
            socket.disconnectFromServer();
            if (sent) return true;
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(kRetryMs);
    }
}

}  // namespace nuv
