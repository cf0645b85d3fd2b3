#pragma once
// The snippet palette: a small window that the summon key brings up over whatever program is in
// front. A search field and the matching snippets of every category; Up/Down move, Enter runs
// the selected one, Escape closes. It shows the rows it is handed and tells by signals what
// the user typed and picked; what matches and what running means are the application's.
// Object names: "palette_search", "palette_list".

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;

namespace tavrel {

struct PaletteRow {
    int cat_idx = -1;
    int snip_idx = -1;
    QString category;
    QString label;
};

inline constexpr const char* PALETTE_TITLE = "Run Snippet - Tavrel";

class PaletteWindow : public QWidget {
    Q_OBJECT
  public:
    explicit PaletteWindow(QWidget* parent = nullptr);

    // Shows the rows, the first one selected.
    void set_rows(std::vector<PaletteRow> rows);
    const std::vector<PaletteRow>& rows() const { return rows_; }
    QString query() const;
    // Empties the search field (telling query_changed) and shows the window centred on the
    // screen under the pointer, on top, in front, in the colours of the theme.
    void summon(bool dark);
    // The row selected now; -1 when none.
    int selected_row() const;

  signals:
    void query_changed(const QString& text);
    void run_requested(int cat_idx, int snip_idx);
    // The window became visible on the screen (mapped); the app gives it the focus then.
    void exposed();
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void apply_colors(bool dark);
    void move_selection(int step);
    void run_selected();

    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    std::vector<PaletteRow> rows_;
    std::optional<bool> colors_dark_;
};

}  // namespace tavrel
