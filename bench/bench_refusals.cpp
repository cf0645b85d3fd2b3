// How long the refusals of hostile input take: a PIN verifier naming costs over the limits, a
// file over the size limit, a file nested far too deep. Each is refused from what it says about
// itself, without doing the work it asks for, so each should take well under a millisecond.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "exchange/exchange_files.h"
#include "model/config.h"
#include "model/pin.h"

using namespace tavrel;

namespace {

void BM_DamagedVerifier(benchmark::State& state, const char* stored) {
    const std::string s(stored);
    for (auto _ : state) {
        if (check_pin(s, "1234") != PinCheck::Damaged)
            state.SkipWithError("not refused as damaged");
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_DamagedVerifier, memory_4_GiB,
                  "$argon2id$v=19$m=4194304,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DamagedVerifier, passes_11,
                  "$argon2id$v=19$m=65536,t=11,p=1$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaA")
    ->Unit(benchmark::kMicrosecond);

// A sparse file of 200 MB: only its size is looked at.
void BM_OversizedFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(200LL * 1024 * 1024)) {
        state.SkipWithError("cannot make the file");
        return;
    }
    f.close();
    const bool config = state.range(0) == 0;
    for (auto _ : state) {
        QString why;
        if (config) {
            AppState s;
            why = load_config_file(path, s).error;
        } else {
            why = read_category_file(path).error;
        }
        if (why.isEmpty())
            state.SkipWithError("not refused");
    }
    state.SetLabel(config ? "configuration" : "category file");
}
BENCHMARK(BM_OversizedFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 100,000 levels of arrays, closed or never closed.
void BM_DeepNesting(benchmark::State& state) {
    QByteArray bytes(100000, '[');
    if (state.range(0))
        bytes += QByteArray(100000, ']');
    for (auto _ : state) {
        if (parse_category_file(bytes, QStringLiteral("x.json")).error.isEmpty())
            state.SkipWithError("not refused");
    }
    state.SetLabel(state.range(0) ? "closed" : "never closed");
}
BENCHMARK(BM_DeepNesting)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
