#pragma once

// What the storage and library benchmarks share: a formation of a given size and a repository
// opened synchronously (a benchmark has no event loop of its own to await it in).

#include <qcoro/qcorotask.h>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>

#include "domain/formation.h"
#include "storage/formation_repository.h"

namespace nuv::bench {

// `pieces` objects over the lawn, told apart by their sun value `variant`.
inline Formation makeFormation(int variant, int pieces = 40) {
    const QStringList types = {QStringLiteral("pea"), QStringLiteral("puff"), QStringLiteral("zombie"),
                               QStringLiteral("lily")};
    QList<Piece> list;
    for (int i = 0; i < pieces; ++i)
        list.append(Piece({.id = QStringLiteral("p%1").arg(i),
                           .type = types[i % types.size()],
                           .row = i % 5,
                           .col = i % 9,
                           .layer = 10}));
    return Formation({.sunValue = variant, .pieces = list});
}

// Opens the repository at `path`, running an event loop until it is open; rethrows its failure.
inline std::shared_ptr<FormationRepository> openBlocking(const QString& path) {
    std::shared_ptr<FormationRepository> repository;
    std::exception_ptr error;
    QEventLoop loop;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            auto opening = FormationRepository::open(path);
            repository = co_await opening;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto task = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return repository;
}

}  // namespace nuv::bench
