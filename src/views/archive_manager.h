#pragma once
// The Archive Manager: lists the archived snippets and categories it is given and asks for
// their restore or permanent deletion by position in the list. Modal over the main window;
// only the window's close control closes it.

#include <QDialog>
#include <QPointer>

#include "model/records.h"

class QListWidget;
class QPushButton;
class QTabBar;
class QTabWidget;

namespace tavrel {

class ArchiveManager : public QDialog {
    Q_OBJECT
  public:
    // main_tab_bar: the main window's tab row, whose style (accent included) the manager's
    // notebook wears and follows; may be null.
    ArchiveManager(QWidget* parent, QTabBar* main_tab_bar);

    // Fills both lists anew from the archive lists; clears any selection.
    void show_lists(const Json& archived_snippets, const Json& archived_categories);

  signals:
    // A button under a list with one row selected; index is the row, a position in that
    // archive list. The receiver confirms a deletion, does the operation and hands the lists
    // back through show_lists.
    void restore_snippet_requested(int index);
    void delete_snippet_requested(int index);
    void restore_category_requested(int index);
    void delete_category_requested(int index);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow_main_tab_style();
    QPointer<QTabBar> main_tab_bar_;
    QTabWidget* tabs_ = nullptr;
    QListWidget* snip_list_ = nullptr;
    QListWidget* cat_list_ = nullptr;
};

}  // namespace tavrel
