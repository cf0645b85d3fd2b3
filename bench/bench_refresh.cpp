// Re-rendering the boards: `refresh` alone at 1,000 and 10,000 snippets, and a search from the
// debounce firing to the repainted board at 10,000 and 100,000. Runs on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

#include "actions/dialogs.h"
#include "app/tavrel_app.h"
#include "platform/platform.h"
#include "views/board.h"

using namespace tavrel;

namespace {

// A widget of the main window by its object name, and the board of a tab.
template <class W>
W* widget(const TavrelApp& app, const char* name) {
    return app.window()->findChild<W*>(QString::fromLatin1(name));
}

BoardView* board(const TavrelApp& app, int index) {
    return widget<QTabWidget>(app, "tabs")->widget(index)->findChild<BoardView*>("board");
}

// Nothing here asks a question; every prompt would be answered "cancel".
struct NoDialogs final : Dialogs {
    void info(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&, const QString&,
                                    bool) override {
        return std::nullopt;
    }
    std::optional<QString> save_file(QWidget*, const QString&, const FileFilter&,
                                     const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> open_file(QWidget*, const FileFilter&) override { return std::nullopt; }
    QWidget* reveal_secret(QWidget*, const QString&) override { return nullptr; }
};

struct BenchApp {
    QTemporaryDir dir;
    NoDialogs dialogs;
    std::unique_ptr<platform::Backend> backend = platform::make_null_backend();
    std::unique_ptr<TavrelApp> app;

    // `total` snippets spread over the three built-in categories and three more, one favourite
    // in twenty.
    explicit BenchApp(int total) {
        AppContext ctx{Storage(dir.filePath("base"), dir.filePath("appdata")), &dialogs,
                       backend.get(), system_clock(), false};
        app = std::make_unique<TavrelApp>(std::move(ctx));
        QCoreApplication::processEvents();  // start-up finishes on the first turn of the loop
        Json data = default_data();
        for (const char* name : {"Support", "Sales", "Notes"})
            data.push_back(make_category(name, "autopaste", "favorites"));
        for (Json& cat : data)
            category_snippets_mut(cat) = Json::array();
        for (int i = 0; i < total; ++i) {
            Json& cat = data[i % data.size()];
            category_snippets_mut(cat).push_back(
                make_snippet("Snippet " + std::to_string(i),
                             "Text for snippet " + std::to_string(i) + "\nsecond line of the reply",
                             i % 20 == 0));
        }
        app->document().replace([&](AppState& s) { s.data = std::move(data); });
        app->refresh_tabs(0);
        QCoreApplication::processEvents();
    }
};

void BM_refresh(benchmark::State& state) {
    BenchApp b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        b.app->refresh(0);
    }
}
BENCHMARK(BM_refresh)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// What the user waits for after the last key: the debounce fires, the boards re-render, and
// the current board paints.
void BM_search_to_repaint(benchmark::State& state) {
    BenchApp b(static_cast<int>(state.range(0)));
    const QString queries[] = {QStringLiteral("snippet 4"), QStringLiteral("SNIPPET 5"), QString()};
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        widget<QLineEdit>(*b.app, "search_entry")->setText(queries[n++ % 3]);
        b.app->window()->search_job()->stop();
        state.ResumeTiming();
        b.app->apply_search();
        board(*b.app, b.app->get_current_tab_index())->repaint();
    }
}
BENCHMARK(BM_search_to_repaint)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
