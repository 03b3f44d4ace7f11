// Formation JSON against plain nlohmann JSON, each path side by side with its bare baseline:
// readJson (size and depth guard, then parse) against a plain parse of the same text; writeJson
// against a plain dump of the same tree; a formation turned into its JSON tree against a copy of
// that tree; the JSON tree read back into a formation; and a full round trip through text (write,
// read, decode) against a plain dump and parse of the same tree.
#include <benchmark/benchmark.h>

#include "domain/formation.h"
#include "side_by_side.h"

namespace {

using namespace nuv;
using nuv::bench::sideBySide;

Formation makeFormation(int count) {
    const QStringList types = {QStringLiteral("pea"),    QStringLiteral("puff"), QStringLiteral("cob"),
                               QStringLiteral("zombie"), QStringLiteral("lily"), QStringLiteral("pumpkin")};
    QList<Piece> pieces;
    pieces.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString& type = types[i % types.size()];
        std::optional<QStringList> fields;
        if (type == u"zombie")
            fields = QStringList{QStringLiteral("50"),  QStringLiteral("3"), QStringLiteral("9"),
                                 QStringLiteral("0"),   QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("1.0"), QStringLiteral("0"), QStringLiteral("720.0")};
        QStringList effects;
        if (i % 7 == 0) effects = {QStringLiteral("魅惑")};
        if (i % 11 == 0) effects = {QStringLiteral("冰冻"), QStringLiteral("高亮"), QStringLiteral("阴影")};
        pieces.append(Piece({.id = newId(),
                             .type = type,
                             .row = i % 6,
                             .col = i % 8,
                             .layer = 10,
                             .websiteFields = fields,
                             .effects = effects}));
    }
    return Formation({.seedSlots = {QStringLiteral("pea"), QStringLiteral("cob")}, .pieces = pieces});
}

const QString kMessage = QStringLiteral("无效");

void ReadJsonVsParse(benchmark::State& state) {
    const std::string text = writeJson(makeFormation(int(state.range(0))).toJson());
    sideBySide(
        state, [&] { benchmark::DoNotOptimize(readJson(text, kMessage)); },
        [&] { benchmark::DoNotOptimize(Json::parse(text)); });
    state.counters["textBytes"] = double(text.size());
}

void WriteJsonVsDump(benchmark::State& state) {
    const Json tree = makeFormation(int(state.range(0))).toJson();
    sideBySide(
        state, [&] { benchmark::DoNotOptimize(writeJson(tree)); },
        [&] { benchmark::DoNotOptimize(tree.dump()); });
}

void ToJsonVsTreeCopy(benchmark::State& state) {
    const Formation formation = makeFormation(int(state.range(0)));
    const Json tree = formation.toJson();
    sideBySide(
        state, [&] { benchmark::DoNotOptimize(formation.toJson()); },
        [&] {
            Json copy = tree;
            benchmark::DoNotOptimize(copy);
        });
}

// Decoding validates every field; the baseline is the copy of the same tree.
void FromJsonVsTreeCopy(benchmark::State& state) {
    const Json tree = makeFormation(int(state.range(0))).toJson();
    sideBySide(
        state, [&] { benchmark::DoNotOptimize(Formation::fromJson(tree)); },
        [&] {
            Json copy = tree;
            benchmark::DoNotOptimize(copy);
        });
}

void RoundTripThroughText(benchmark::State& state) {
    const Formation formation = makeFormation(int(state.range(0)));
    const Json tree = formation.toJson();
    sideBySide(
        state,
        [&] {
            benchmark::DoNotOptimize(Formation::fromJson(readJson(writeJson(formation.toJson()), kMessage)));
        },
        [&] { benchmark::DoNotOptimize(Json::parse(tree.dump())); });
}

BENCHMARK(ReadJsonVsParse)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteJsonVsDump)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ToJsonVsTreeCopy)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FromJsonVsTreeCopy)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTripThroughText)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
