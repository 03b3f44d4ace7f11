#include "embedding/embedding.h"
#include "host/editor_window.h"
#include "host/host_application.h"
#include "host/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const QByteArray lockPath = QFile::encodeName(QDir(data).filePath(QString::fromLatin1(SingleInstance::kLockFileName)));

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

}  // namespace
}  // namespace nuv
