#include "host/single_instance.h"
#include "embedding/embedding.h"
#include "host/editor_window.h"
#include "host/host_application.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace nuv {
namespace {

// Runs the event loop until `done` or a generous bound of rounds (no sleeping on time).
template <typename Done>
bool processUntil(Done done) {
    for (int round = 0; round < 200 && !done(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(SingleInstanceTest, ASecondStartOnTheSameFolderHandsOverAndAnotherFolderIsItsOwn) {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    SingleInstance first(data);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    EXPECT_TRUE(first.holdsFolder());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    {
        SingleInstance second(data);
        EXPECT_EQ(second.claim(), SingleInstance::Claim::HandedOver);
        EXPECT_FALSE(second.holdsFolder()) << "two programs never hold one data folder";
    }
    EXPECT_TRUE(processUntil([&] { return activations == 1; }));

    // The same folder reached by another spelling of its path is the same folder.
    SingleInstance sameByOtherPath(data + QStringLiteral("/../data/"));
    EXPECT_EQ(sameByOtherPath.claim(), SingleInstance::Claim::HandedOver);
    EXPECT_TRUE(processUntil([&] { return activations == 2; }));

    SingleInstance elsewhere(root.filePath(QStringLiteral("other")));
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Claim::First);
}

TEST(SingleInstanceTest, WhatAKilledProgramLeftIsTakenOverAtOnce) {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QByteArray lockPath =
        QFile::encodeName(QDir(data).filePath(QString::fromLatin1(SingleInstance::kLockFileName)));

    // A program that holds the lock and is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
        const char held = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 'y');
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    // It also left its socket's name taken.
    const QString socketPath = QDir(QDir::tempPath()).filePath(SingleInstance::serverName(data));
    {
        QFile left(socketPath);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }

    SingleInstance next(data);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
    int activations = 0;
    QObject::connect(&next, &SingleInstance::activationRequested, [&] { ++activations; });
    SingleInstance later(data);
    EXPECT_EQ(later.claim(), SingleInstance::Claim::HandedOver);
    EXPECT_TRUE(processUntil([&] { return activations == 1; }));
}

TEST(SingleInstanceTest, AHandOverBringsTheMinimizedEditorWindowBack) {
    EntryPointRegistry entries;
    entries.add("main", [](const EngineStart&) {});
    HostApplication host(entries, QString(), [] {});
    host.launch();
    EditorWindow* window = host.editorWindow();
    ASSERT_TRUE(window);
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    host.activate();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

// The real program, started twice on one data folder: the second start hands over and ends with
// status 0 while the first runs on.
TEST(SingleInstanceTest, TheProgramStartedTwiceOnOneDataFolderHandsOver) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    const QString data = home.filePath(QStringLiteral(".local/share/nuv/nuv-formation-editor"));
    const QByteArray lockPath =
        QFile::encodeName(QDir(data).filePath(QString::fromLatin1(SingleInstance::kLockFileName)));
    const auto held = [&lockPath] {
        const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return taken;
    };

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(NUV_EDITOR_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(30000));
    EXPECT_TRUE(QTest::qWaitFor(held, 60000)) << "the first start holds its data folder";

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(NUV_EDITOR_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first one runs on";

    first.kill();
    first.waitForFinished(30000);
    EXPECT_FALSE(held()) << "a killed program leaves no lock behind";
}

}  // namespace
}  // namespace nuv
