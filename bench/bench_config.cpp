// Loading and saving the configuration file at 1,000, 10,000 and 100,000 snippets.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "model/auto_backup.h"
#include "model/config.h"
#include "model/json_text.h"
#include "model/storage.h"

using namespace tavrel;

namespace {

constexpr int CATEGORIES = 10;

const char* const WORDS[] = {"ticket", "customer", "Rückmeldung", "invoice",  "reply",  "café",
                             "déjà",   "status",   "password",    "escalate", "résumé", "follow",
                             "up",     "naïve",    "today",       "Grüße",    "please", "attached",
                             "日本",   "thanks",   "🎉",           "account",  "reset",  "Straße"};

std::string words(std::mt19937& rng, std::size_t min_len, std::size_t max_len) {
    std::uniform_int_distribution<std::size_t> len(min_len, max_len);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(WORDS) - 1);
    const std::size_t target = len(rng);
    std::string out;
    while (out.size() < target) {
        if (!out.empty())
            out += (rng() % 9 == 0) ? "\n" : " ";
        out += WORDS[pick(rng)];
    }
    return out;
}

AppState make_state(int snippets) {
    std::mt19937 rng(42);
    AppState s;
    s.data = Json::array();
    for (int c = 0; c < CATEGORIES; ++c) {
        Json list = Json::array();
        for (int i = c; i < snippets; i += CATEGORIES)
            list.push_back(make_snippet(words(rng, 8, 30), words(rng, 40, 200), rng() % 7 == 0));
        s.data.push_back(make_category("Category " + std::to_string(c), "autopaste",
                                       c % 3 == 0 ? "alpha" : "manual", std::move(list)));
    }
    ensure_required_categories(s.data);
    return s;
}

void bm_load_file(benchmark::State& st) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tavrel_config.json");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(serialize_config(make_state(int(st.range(0))), 0));
    f.close();
    for (auto _ : st) {
        AppState s;
        benchmark::DoNotOptimize(load_config_file(path, s));
    }
}

// Saves as the program makes them: each checked against what was last written, the data
// changed each time (view_only: only the window moved), so each makes a dated copy (or, view
// only, compares against the newest one instead).
void save_loop(benchmark::State& st, bool view_only) {
    QTemporaryDir dir;
    const Storage storage(dir.path(), dir.filePath("profile"));
    AppState state = make_state(int(st.range(0)));
    FileFingerprint seen;
    QDateTime now(QDate(2024, 1, 1), QTime(0, 0, 0));
    // A folder that already holds a full set of backups, so every save also deletes one.
    for (int i = 0; i < AUTO_BACKUP_KEEP; ++i) {
        state.dark_mode = !state.dark_mode;
        seen.dated_copy.data_changed = true;
        save_config_file(storage, state, 0, now, &seen);
        now = now.addSecs(1);
    }
    for (auto _ : st) {
        if (view_only) {
            ++state.window_x;
        } else {
            state.dark_mode = !state.dark_mode;
            seen.dated_copy.data_changed = true;  // as the document tells the store
        }
        if (!save_config_file(storage, state, 0, now, &seen))
            st.SkipWithError("save failed");
        now = now.addSecs(1);
    }
}

void bm_save(benchmark::State& st) {
    save_loop(st, false);
}

void bm_save_view_only(benchmark::State& st) {
    save_loop(st, true);
}

}  // namespace

BENCHMARK(bm_load_file)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_save)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_save_view_only)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
