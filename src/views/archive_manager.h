#pragma once
// The Archive Manager: lists archived snippets and categories, restores them into the
// categories or deletes them for good. Modal over the main window; only the window's close
// control closes it.

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;
class QTabBar;
class QTabWidget;

namespace tavrel {

class TavrelApp;

class ArchiveManager : public QDialog {
    Q_OBJECT
  public:
    explicit ArchiveManager(TavrelApp& app);

    // Fills both lists anew from the archive lists; clears any selection.
    void refresh_lists();
    void restore_snippet();
    void delete_snippet();
    void restore_category();
    void delete_category();

    TavrelApp& app;
    QTabWidget* tabs = nullptr;
    QListWidget* snip_list = nullptr;
    QListWidget* cat_list = nullptr;
    QPushButton* snip_restore_btn = nullptr;
    QPushButton* snip_delete_btn = nullptr;
    QPushButton* cat_restore_btn = nullptr;
    QPushButton* cat_delete_btn = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow_main_tab_style();
    QPointer<QTabBar> main_tab_bar_;
};

}  // namespace tavrel
