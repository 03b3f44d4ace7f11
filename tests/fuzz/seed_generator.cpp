// Writes the generated part of the fuzz seed corpus: for every target, inputs in its format made
// from our own preset formations (and, for level saves, synthetic saves from the test fixtures).
// Usage: nuv_fuzz_seeds <presets.json> <output folder>; one subfolder per target.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <cstdio>

#include "app/editor_page/window_exchange/library_requests.h"
#include "app/editor_page/window_exchange/window_actions.h"
#include "app/editor_page/window_exchange/window_state_message.h"
#include "domain/archive_bundle.h"
#include "domain/errors.h"
#include "domain/formation_exchange.h"
#include "domain/json.h"
#include "domain/preset_catalog.h"
#include "domain/project_codec.h"
#include "domain/toolkit_codec.h"
#include "domain/website_codec.h"
#include "fixtures/save_builder.h"

using namespace nuv;

namespace {

// Puts each seed at root/target/name. A failed write is reported and remembered instead of thrown,
// so the remaining seeds are still written and main turns the flag into its exit code.
class Corpus {
  public:
    explicit Corpus(QString root) : root_(std::move(root)) {}

    // Creates the folder on every call, which does nothing when it exists. The file is truncated,
    // so running again into the same folder replaces seeds of the same name, and two calls with
    // the same target and name leave just the later bytes. Seeds under names no longer generated
    // stay where they are.
    void add(const char* target, const QString& name, const QByteArray& bytes) {
        const QString folder = root_ + QLatin1Char('/') + QLatin1String(target);
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name);
        // A short write counts as a failure just like a file that does not open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            failed_ = true;
        }
    }
    void add(const char* target, const QString& name, const QString& text) {
        add(target, name, text.toUtf8());
    }
    void add(const char* target, const QString& name, const Json& value) {
        add(target, name, QByteArray::fromStdString(writeJson(value)));
    }
    bool failed() const { return failed_; }

  private:
    QString root_;
    bool failed_ = false;
};

// The name becomes the stem of the seed files, and in the archive seeds both of the first two
// arguments of the record, so it must be unique within the list.
struct Named {
    QString name;
    Formation formation;
};

// A few whole formations, cob and gloom layouts on maps of every shape, and a document that uses
// the fields no preset has.
QList<Named> documents(const OriginalCatalog& catalog) {
    // The order of this list matters to messageSeeds, which takes the first, second and last
    // entries.
    QList<Named> out;
    // Takes every sixth preset and keeps its catalog index in the name: formation0, formation6,
    // formation12 and so on. A preset that does not decode here throws out of the function, unlike
    // the layouts below.
    for (qsizetype i = 0; i < catalog.formations().size(); i += 6)
        out.append({QStringLiteral("formation%1").arg(i), catalog.formations()[i].decode(QString())});
    // A layout fits some maps only: each map takes the first one that does.
    const auto layoutOn = [&](const QList<OriginalPreset>& layouts, const QString& map, const QString& name) {
        // A layout that does not fit throws NuvError, which just moves on to the next one. The
        // first success returns, giving a name such as cobs-pool. If none fits, the map is left
        // out without a message.
        for (const OriginalPreset& layout : layouts) {
            try {
                out.append({name + QLatin1Char('-') + map, layout.decode(map)});
                return;
            } catch (const NuvError&) {
            }
        }
    };
    for (const QString& map : {QStringLiteral("day"), QStringLiteral("pool"), QStringLiteral("roof")})
        layoutOn(catalog.cobLayouts(), map, QStringLiteral("cobs"));
    layoutOn(catalog.gloomLayouts(), QStringLiteral("fog"), QStringLiteral("gloom"));
    // This refers to an element inside the list, and append may move the elements. The copy below
    // is complete before append runs; base must not be read after it. The list must also not be
    // empty here.
    const Formation& base = out.first().formation;
    out.append(
        {QStringLiteral("fields"),
         base.copy(FormationChanges{.sunValue = 1234,
                                    .fogColumns = 3,
                                    .seedSlots = QStringList{QStringLiteral("pea"), QStringLiteral("cob")},
                                    .imitaterSeedSlots = std::set<int>{1}})});
    // Kept last: messageSeeds takes the last document as one of its mirrors, so a default-made
    // formation is covered there too.
    out.append({QStringLiteral("empty"), Formation()});
    return out;
}

// Feeds each document to several targets, and gathers the documents as archive records on the way.
// The text formats that cannot hold every formation are asked for export issues first, and a
// document with issues gets no seed for that format.
void formationSeeds(Corpus& corpus, const QList<Named>& docs, const OriginalCatalog& catalog) {
    QList<ArchiveRecord> records;
    for (const Named& doc : docs) {
        const Json json = doc.formation.toJson();
        corpus.add("formation_json", doc.name + QStringLiteral(".json"), json);
        corpus.add("listing_scan", doc.name + QStringLiteral(".json"), json);
        const QString project = ProjectCodec::encode(doc.formation);
        corpus.add("project_file", doc.name + QStringLiteral(".nuvf"), project);
        corpus.add("exchange_text", doc.name + QStringLiteral(".project"), project);
        // The website codec is asked about the document as it stands, while the toolkit codec
        // below gets a converted one.
        if (WebsiteCodec::exportIssues(doc.formation).isEmpty()) {
            const QString code = WebsiteCodec::encode(doc.formation);
            corpus.add("website_code", doc.name + QStringLiteral(".txt"), code);
            corpus.add("exchange_text", doc.name + QStringLiteral(".website"), code);
        }
        // The conversion comes before the check, so issues are judged on the very document that is
        // encoded.
        const Formation toolkit = FormationExchange::layoutDocument(doc.formation, FormationFormat::Toolkit);
        if (ToolkitCodec::exportIssues(toolkit).isEmpty()) {
            const QString code = ToolkitCodec::encode(toolkit);
            corpus.add("toolkit_code", doc.name + QStringLiteral(".txt"), code);
            corpus.add("exchange_text", doc.name + QStringLiteral(".toolkit"), code);
        }
        // The size is read before the append, so the flag alternates: true for the first record,
        // false for the second. The fixed epoch time keeps the clock of the run out of the seed.
        records.append(ArchiveRecord(doc.name, doc.name, QStringLiteral("备注"), {QStringLiteral("标签")},
                                     records.size() % 2 == 0, doc.formation,
                                     QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
    }
    // One bundle holds every document and the other just the first, so the target starts from both
    // a long and a minimal list.
    corpus.add("archive_collection", QStringLiteral("presets.json"), ArchiveBundle::encode(records));
    corpus.add("archive_collection", QStringLiteral("one.json"), ArchiveBundle::encode(records.mid(0, 1)));
    // The presets' own values are web designer codes, and their layouts codes without a map number.
    corpus.add("website_code", QStringLiteral("preset-value.txt"), catalog.formations().first().value);
}

// Builds three saves that differ in the builder's number and contents. The first one mixes plants,
// an item, zombie records and a free entry, while the others stay small.
void saveSeeds(Corpus& corpus) {
    using testing::SaveBuilder;
    SaveBuilder day(0);
    day.sun = 1234;
    day.plant(0, 0, 0);
    day.plant(8, 1, 1, -1, true);
    // Added between two plant calls rather than after the last one, so the call order here is part
    // of the seed.
    day.arrays[SaveBuilder::Plants].addFree();
    day.plant(5, 3, 3, 48);
    day.item(1, 2, 8);
    day.addRecords(SaveBuilder::Zombies, 2);
    corpus.add("game_save", QStringLiteral("day.dat"), day.build());
    SaveBuilder pool(2);
    // Both plant calls give the same last two numbers, 2 and 4, and differ in the first.
    pool.plant(16, 2, 4);
    pool.plant(0, 2, 4);
    corpus.add("game_save", QStringLiteral("pool.dat"), pool.build());
    SaveBuilder fog(3);
    fog.plant(8, 5, 0);
    corpus.add("game_save", QStringLiteral("fog.dat"), fog.build());
}

// Needs at least two documents, since it indexes the second one for a mirror. The fingerprint is
// the JSON text of the same document that the messages carry, so document and fingerprint agree.
void messageSeeds(Corpus& corpus, const QList<Named>& docs) {
    const Formation& document = docs.first().formation;
    const QString fingerprint = writeJsonText(document.toJson());
    const QList<MainAction> actions = {
        SaveArchiveAction{true},
        TransferAction{QStringLiteral("saveAs")},
        NavigateAction{.document = document,
                       .name = QStringLiteral("阵型"),
                       .filePath = QStringLiteral("/tmp/a.nuvf"),
                       .fileFormat = QStringLiteral("project"),
                       .lastFileBackup = std::nullopt,
                       .baseFingerprint = fingerprint},
        ChangeMapAction{QStringLiteral("roof"), false, fingerprint},
        UsePresetAction{QStringLiteral("阵型"), 3, true},
        LeaveAction{},
        SeedChooserAction{SeedChooserAction::Step::Open},
        HistoryStepAction{true},
        ClearFormationAction{},
        FormatForOutputAction{FormationFormat::Website},
    };
    // The list position names both the file and the token: the first action becomes action0.json
    // with s1:0. Inserting an action in the middle therefore renames the seeds after it.
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const EncodedAction encoded = encodeMainAction(actions[i]);
        const MainActionMessage message{encoded.name, QStringLiteral("s1:%1").arg(i), encoded.payload};
        corpus.add("window_action", QStringLiteral("action%1.json").arg(i), message.encode());
    }

    WindowStateMessage state;
    state.documentToken = QStringLiteral("s1:2");
    state.document = document;
    state.baseFingerprint = fingerprint;
    state.name = QStringLiteral("阵型甲");
    state.tool = QStringLiteral("放置");
    state.category = QStringLiteral("植物");
    state.selectedType = QStringLiteral("cob");
    // Written before the fields below are filled; the same object is then extended for the second
    // seed, so these steps cannot be swapped.
    corpus.add("window_state", QStringLiteral("plain.json"), state.encode());
    state.cells.insert(BoardCell{2, 5});
    state.batchRows.insert(2);
    state.batchColumns.insert(5);
    state.effects.insert(QStringLiteral("冰冻"));
    state.pendingMapId = QStringLiteral("roof");
    // The five mirror lists run in parallel with two entries each, one per mirror. The positions
    // include a fraction, a negative and a very large coordinate.
    state.mirrors = {docs.last().formation, docs[1].formation};
    state.mirrorScales = {0.5, 2.0};
    state.mirrorBackgrounds = {false, true};
    state.mirrorPokerWidths = {true, false};
    state.mirrorPositions = {QPointF(10.5, 20), QPointF(-3, 1e6)};
    corpus.add("window_state", QStringLiteral("mirrors.json"), state.encode());

    // Shared by several requests below; the preset preview request takes a default-made placement
    // instead, so both forms occur.
    const OpenPlacement file{
        .newTab = true, .filePath = QStringLiteral("/tmp/a.nuvf"), .fileFormat = QStringLiteral("project")};
    const QList<LibraryRequest> requests = {
        DedupArchivesRequest{},
        DeleteArchivesRequest{{QStringLiteral("a1"), QStringLiteral("a2")}},
        DeleteArchiveRequest{QStringLiteral("a1")},
        RenameArchiveRequest{QStringLiteral("a1"), QStringLiteral("名字"), QStringLiteral("备注"),
                             QStringList{QStringLiteral("标签")}},
        RollbackArchiveRequest{QStringLiteral("a1"), QStringLiteral("v1"), file},
        NewDocumentRequest{document, QStringLiteral("新阵型"), QStringLiteral("s1"), file},
        OpenStoredRequest{OpenStoredRequest::Source::PresetPreview, QStringLiteral("p3"), OpenPlacement{}},
        OpenStoredRequest{OpenStoredRequest::Source::ArchiveEdit, QStringLiteral("a1"), file},
    };
    for (qsizetype i = 0; i < requests.size(); ++i)
        corpus.add("library_request", QStringLiteral("request%1.json").arg(i),
                   encodeLibraryRequest(requests[i]));
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when the presets cannot be read, a NuvError is
// thrown or a seed could not be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <presets.json> <output folder>\n", argv[0]);
        return 2;
    }
    QFile presets(QString::fromLocal8Bit(argv[1]));
    if (!presets.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        // The catalog is read and its documents decoded before the corpus exists, so presets that
        // do not decode leave the output folder untouched. An error thrown later leaves the seeds
        // written so far.
        const OriginalCatalog catalog(presets.readAll());
        const QList<Named> docs = documents(catalog);
        Corpus corpus(QString::fromLocal8Bit(argv[2]));
        formationSeeds(corpus, docs, catalog);
        saveSeeds(corpus);
        messageSeeds(corpus, docs);
        return corpus.failed() ? 1 : 0;
    } catch (const NuvError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
