/*
 * Shows the archived snippets and categories on two pages of a dialog, where the selected entry
 * can be restored or, after a question, deleted for good. The lists hold only display text: a
 * row's position is the index handed to the application object, which changes the archive. Rows
 * must therefore match the stored order, and both lists are filled again after each operation. An
 * event filter on the main window's tab bar keeps the dialog's tabs in the same style.
 */
#include "editing/archive_manager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/display_text.h"
#include "model/operations.h"

namespace tavrel {

namespace {

// Position of the one selected row, or -1.
int selected_row(const QListWidget* list) {
    // The selection is asked, not the current row, because Qt can have a current row that is not
    // selected. Single selection mode means there is at most one item.
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

// One tab page: the list over a button row with "Delete Permanently" left of "Restore".
QWidget* make_page(QListWidget*& list, QPushButton*& delete_btn, QPushButton*& restore_btn) {
    // The list and button pointers are handed back through the reference parameters. The page has
    // no parent yet; the tab widget takes ownership when the page is added.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    list = new QListWidget(page);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    delete_btn = new QPushButton(QStringLiteral("Delete Permanently"), page);
    restore_btn = new QPushButton(QStringLiteral("Restore"), page);
    for (QPushButton* b : {delete_btn, restore_btn}) {
        // Enter must not fire a button the user did not aim at.
        b->setAutoDefault(false);
        b->setDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    return page;
}

// Every entry gets a row, in array order. Skipping one would shift the rows after it, and a
// restore or delete would then hit the wrong entry. Anything but an array leaves the list empty.
void fill(QListWidget* list, const Json& entries, std::string (*row)(const Json&)) {
    list->clear();
    if (!entries.is_array())
        return;
    for (const Json& entry : entries)
        list->addItem(elide_chars(display_line(QString::fromStdString(row(entry))), 200));
}

}  // namespace

// The dialog deletes itself on closing, so it must be created with new, and a pointer to it must
// not be used afterwards. It keeps a reference to the application object, which has to outlive it.
ArchiveManager::ArchiveManager(TavrelApp& owner) : QDialog(owner.ui().root), app(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Archive Manager"));
    setWindowModality(Qt::ApplicationModal);
    resize(760, 500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    // make_page() sets the list and button members, so both pages must be made before the
    // connections and refresh_lists() below use them.
    tabs->addTab(make_page(snip_list, snip_delete_btn, snip_restore_btn),
                 QStringLiteral("Archived Snippets"));
    tabs->addTab(make_page(cat_list, cat_delete_btn, cat_restore_btn),
                 QStringLiteral("Archived Categories"));

    connect(snip_restore_btn, &QPushButton::clicked, this, &ArchiveManager::restore_snippet);
    connect(snip_delete_btn, &QPushButton::clicked, this, &ArchiveManager::delete_snippet);
    connect(cat_restore_btn, &QPushButton::clicked, this, &ArchiveManager::restore_category);
    connect(cat_delete_btn, &QPushButton::clicked, this, &ArchiveManager::delete_category);

    // The notebook wears the main window's tab style, accent included, and follows it.
    if (app.ui().tabs) {
        main_tab_bar_ = app.ui().tabs->tabBar();
        main_tab_bar_->installEventFilter(this);
    }
    // The filter reports only later changes, so the present style is copied once by hand.
    follow_main_tab_style();
    refresh_lists();
}

// Clearing the lists drops the selection too, so a second press of a button does nothing until the
// user picks a row again.
void ArchiveManager::refresh_lists() {
    fill(snip_list, app.document().archived_snippets(), &archived_snippet_row);
    fill(cat_list, app.document().archived_categories(), &archived_category_row);
}

void ArchiveManager::restore_snippet() {
    const int row = selected_row(snip_list);
    if (row < 0)
        return;
    // Positions shift once an entry leaves the archive: when row 2 of five goes, the old rows 3
    // and 4 become 2 and 3. The lists are refilled at once so that the next click uses the new
    // positions.
    app.restore_archived_snippet(row);
    refresh_lists();
}

void ArchiveManager::delete_snippet() {
    const int row = selected_row(snip_list);
    if (row < 0)
        return;
    // A refusal returns before the archive is touched and keeps the selection.
    if (!app.dialogs().ask_yes_no(this, QStringLiteral("Delete Permanently"),
                                  QStringLiteral("Delete this archived snippet permanently?")))
        return;
    app.delete_archived_snippet_permanently(row);
    refresh_lists();
}

void ArchiveManager::restore_category() {
    const int row = selected_row(cat_list);
    if (row < 0)
        return;
    app.restore_archived_category(row);
    refresh_lists();
}

void ArchiveManager::delete_category() {
    const int row = selected_row(cat_list);
    if (row < 0)
        return;
    if (!app.dialogs().ask_yes_no(this, QStringLiteral("Delete Permanently"),
                                  QStringLiteral("Delete this archived category permanently?")))
        return;
    app.delete_archived_category_permanently(row);
    refresh_lists();
}

void ArchiveManager::keyPressEvent(QKeyEvent* event) {
    // No key closes the manager; only the window's close control does.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape by rejecting the dialog. Other keys go on to it, and Enter
        // finds no default button among those made here.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ArchiveManager::eventFilter(QObject* watched, QEvent* event) {
    // Type first: the filter also sees the tab bar's events while it is being destroyed, when
    // reading the QPointer would cast a QWidget that is no longer a QTabBar.
    if (event->type() == QEvent::StyleChange && main_tab_bar_ && watched == main_tab_bar_)
        follow_main_tab_style();
    // The style change is only observed, not consumed, so the main tab bar still handles it.
    return QDialog::eventFilter(watched, event);
}

void ArchiveManager::follow_main_tab_style() {
    if (!main_tab_bar_)
        return;
    const QString sheet = main_tab_bar_->styleSheet();
    // Setting a style sheet makes Qt restyle the widget even if the text is the same, so equal
    // sheets are skipped.
    if (tabs->tabBar()->styleSheet() != sheet)
        tabs->tabBar()->setStyleSheet(sheet);
}

}  // namespace tavrel
