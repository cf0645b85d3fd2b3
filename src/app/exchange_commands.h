#pragma once
// Exporting and importing category, snippet and bundle files: the More menu's entries and the
// snippet menu's "Export".

#include <QObject>
#include <optional>

#include "model/file_io.h"
#include "model/records.h"

class QWidget;

namespace tavrel {

class TavrelApp;

class ExchangeCommands final : public QObject {
    Q_OBJECT
  public:
    // A child of app, found by the object name "exchange_commands".
    ExchangeCommands(TavrelApp& app, Clock clock);

    void export_current_category();
    void import_category();
    void export_selected_snippet();
    void export_one_snippet(int cat_idx, int snip_idx);
    void import_snippet_to_current_category();
    void export_bundle();
    void import_bundle();

    // The first snippet the current board shows: category index, storage index and record;
    // the last two empty when the board shows none, all three when there is no valid tab.
    struct SelectedSnippet {
        std::optional<int> cat_idx;
        std::optional<int> snip_idx;
        std::optional<Json> snippet;
    };
    SelectedSnippet selected_snippet() const;

  private:
    QWidget* window() const;
    void export_snippet_file(const Json& snippet);
    // A failed export write leaves the status line saying so.
    void report_export(const IoResult& written, const QString& success);

    TavrelApp& app_;
    Clock clock_;
};

}  // namespace tavrel
