// Formation JSON speed: toJson and fromJson of a typical 60-object formation and of one at the
// 5,000-object limit, reported per operation.
#include <benchmark/benchmark.h>

#include "domain/formation.h"

namespace {

using namespace nuv;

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
        pieces.append(Piece({.id = newId(),
                             .type = type,
                             .row = i % 6,
                             .col = i % 8,
                             .layer = 10,
                             .websiteFields = fields,
                             .effects = i % 7 == 0 ? QStringList{QStringLiteral("魅惑")} : QStringList{}}));
    }
    return Formation({.seedSlots = {QStringLiteral("pea"), QStringLiteral("cob")}, .pieces = pieces});
}

void toJson(benchmark::State& state) {
    const Formation formation = makeFormation(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(writeJson(formation.toJson()));
}

void fromJson(benchmark::State& state) {
    const std::string text = writeJson(makeFormation(static_cast<int>(state.range(0))).toJson());
    for (auto _ : state)
        benchmark::DoNotOptimize(Formation::fromJson(readJson(text, QStringLiteral("无效"))));
}

void roundTrip(benchmark::State& state) {
    const Formation formation = makeFormation(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Formation::fromJson(formation.toJson()));
}

BENCHMARK(toJson)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(fromJson)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(roundTrip)->Arg(60)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
