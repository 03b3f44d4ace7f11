/*
 * Sets up an editor page that tests can drive without files on disk. The free functions build and
 * inspect formations, while the fixture joins an engine, an in-memory repository, a session and a
 * page controller. A test calls open() before it uses page, document() or undoSteps(), because
 * session and page are empty until then.
 */
#pragma once

#include "app/editor_page/editor_page_controller.h"
#include "app/app_fixture.h"
#include "domain/formation.h"
#include "editor/editor_session.h"
#include "storage/formation_repository.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <memory>

#include "../editor/await.h"

namespace nuv::test {

// The layer is looked up from the type, so callers cannot give a mismatched one. Pass an id when
// the test must refer to the piece later; an empty one is replaced by newId().
inline Piece piece(const QString& type, int row, int col, const QString& id = QString(),
                   QStringList effects = {}) {
    return Piece(PieceArgs{.id = id.isEmpty() ? newId() : id,
                           .type = type,
                           .row = row,
                           .col = col,
                           .layer = ObjectSpec::byId(type).layer,
                           .effects = std::move(effects)});
}

inline Formation formation(const QString& mapId, QList<Piece> pieces = {}) {
    return Formation(FormationArgs{.mapId = mapId, .pieces = std::move(pieces)});
}

inline QStringList typesAt(const Formation& document, int row, int col) {
    QStringList types;
    for (const Piece& p : document.objects())
        if (p.row() == row && p.col() == col) types.append(p.type());
    return types;
}

// A main-engine editor page over a session that keeps no drafts; messages are collected.
class EditorPageFixture : public ::testing::Test {
  protected:
    EngineFixture engine{EngineRole::Main};
    std::shared_ptr<FormationRepository> repository =
        nuv::testing::await(FormationRepository::open(QStringLiteral(":memory:")));
    EditorSessionPtr session;
    std::unique_ptr<EditorPageController> page;
    QStringList messages;

    void open(Formation document, bool readOnly = false, bool sidebar = false) {
        // The old page goes before its session is replaced.
        page.reset();
        session = EditorSession::create(
            repository, EditorSessionOptions{
                            .document = std::move(document), .readOnly = readOnly, .persistDraft = false});
        EditorPageDescription description;
        description.session = session;
        description.sidebar = sidebar;
        page = std::make_unique<EditorPageController>(*engine.context, std::move(description));
        // Installed before setUp() so that messages shown during setup are collected too. Opening
        // again does not clear the list.
        page->hooks().showMessage = [this](const QString& text) { messages.append(text); };
        page->setUp();
    }

    void TearDown() override {
        // The page is destroyed while the engine still exists, and events left pending are then
        // drained.
        page.reset();
        drainEvents();
    }

    const Formation& document() const { return session->document(); }
    int undoSteps() const { return static_cast<int>(session->undoStack().size()); }
};

}  // namespace nuv::test
