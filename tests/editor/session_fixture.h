#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

#include "await.h"
#include "domain/errors.h"
#include "domain/formation.h"
#include "editor/editor_session.h"
#include "storage/formation_repository.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace nuv::testing {

template <typename T>
T awaitFuture(QFuture<T> future) {
    return await([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future)));
}

// The error text of a failed task, or "<no error>".
inline QString failureOf(QCoro::Task<void> task) {
    try {
        await(std::move(task));
    } catch (const NuvError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// A formation told apart by its sun value.
inline Formation sunFormation(int sun) {
    FormationArgs args;
    args.sunValue = sun;
    return Formation(std::move(args));
}

// A repository over a database file in a temporary folder, with a clock that advances a
// millisecond at every reading so stored times are strictly ordered.
class SessionFixture : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("formations.sqlite"));
    std::shared_ptr<std::atomic<std::int64_t>> micros =
        std::make_shared<std::atomic<std::int64_t>>(1'700'000'000'000'000);
    std::shared_ptr<FormationRepository> repo = await(
        FormationRepository::open(path, RepositoryOptions{[m = micros] { return m->fetch_add(1000); }}));

    EditorSessionPtr session(EditorSessionOptions options = {}) {
        return EditorSession::create(repo, std::move(options));
    }
    EditorSessionPtr named(const QString& name, int sun) {
        EditorSessionOptions options;
        options.name = name;
        options.document = sunFormation(sun);
        return session(std::move(options));
    }
    std::vector<ArchiveRecord> archives() { return awaitFuture(repo->listArchives()).archives; }
    std::optional<ArchiveRecord> archive(const QString& id) { return awaitFuture(repo->archiveById(id)); }
    // Sun values of an archive's versions, oldest first.
    std::vector<int> versionSuns(const QString& id) {
        std::vector<int> suns;
        for (const ArchiveVersion& v : awaitFuture(repo->listVersions(id)))
            suns.insert(suns.begin(), v.document().sunValue());
        return suns;
    }
};

}  // namespace nuv::testing
