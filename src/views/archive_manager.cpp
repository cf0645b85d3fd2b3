#include "views/archive_manager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "model/display_text.h"
#include "model/operations.h"
#include "views/main_window.h"

namespace tavrel {

namespace {

// Position of the one selected row, or -1.
int selected_row(const QListWidget* list) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

// One tab page: the list over a button row with "Delete Permanently" left of "Restore".
QWidget* make_page(QListWidget*& list, QPushButton*& delete_btn, QPushButton*& restore_btn) {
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

void fill(QListWidget* list, const Json& entries, std::string (*row)(const Json&)) {
    list->clear();
    if (!entries.is_array())
        return;
    for (const Json& entry : entries)
        list->addItem(elide_chars(display_line(QString::fromStdString(row(entry))), 200));
}

}  // namespace

ArchiveManager::ArchiveManager(QWidget* parent, QTabBar* main_tab_bar)
    : QDialog(parent), main_tab_bar_(main_tab_bar) {
    setObjectName(QStringLiteral("archive_manager"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Archive Manager"));
    setWindowModality(Qt::ApplicationModal);
    resize(760, 500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("archive_tabs"));
    layout->addWidget(tabs_);
    QPushButton *snip_delete = nullptr, *snip_restore = nullptr;
    QPushButton *cat_delete = nullptr, *cat_restore = nullptr;
    tabs_->addTab(make_page(snip_list_, snip_delete, snip_restore),
                  QStringLiteral("Archived Snippets"));
    tabs_->addTab(make_page(cat_list_, cat_delete, cat_restore),
                  QStringLiteral("Archived Categories"));
    // Tests and accessibility tools find the parts by these names.
    snip_list_->setObjectName(QStringLiteral("snip_list"));
    cat_list_->setObjectName(QStringLiteral("cat_list"));
    snip_delete->setObjectName(QStringLiteral("snip_delete_btn"));
    snip_restore->setObjectName(QStringLiteral("snip_restore_btn"));
    cat_delete->setObjectName(QStringLiteral("cat_delete_btn"));
    cat_restore->setObjectName(QStringLiteral("cat_restore_btn"));

    // Each button asks for the selected row; without a selection it does nothing.
    auto on_row = [this](QPushButton* button, QListWidget* list, void (ArchiveManager::*ask)(int)) {
        connect(button, &QPushButton::clicked, this, [this, list, ask] {
            const int row = selected_row(list);
            if (row >= 0)
                emit(this->*ask)(row);
        });
    };
    on_row(snip_restore, snip_list_, &ArchiveManager::restore_snippet_requested);
    on_row(snip_delete, snip_list_, &ArchiveManager::delete_snippet_requested);
    on_row(cat_restore, cat_list_, &ArchiveManager::restore_category_requested);
    on_row(cat_delete, cat_list_, &ArchiveManager::delete_category_requested);

    if (main_tab_bar_)
        main_tab_bar_->installEventFilter(this);
    follow_main_tab_style();
}

void ArchiveManager::show_lists(const Json& archived_snippets, const Json& archived_categories) {
    fill(snip_list_, archived_snippets, &archived_snippet_row);
    fill(cat_list_, archived_categories, &archived_category_row);
}

void ArchiveManager::keyPressEvent(QKeyEvent* event) {
    // Escape closes the manager as it closes the other dialogs; Enter presses no button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ArchiveManager::eventFilter(QObject* watched, QEvent* event) {
    // Type first: the filter also sees the tab bar's events while it is being destroyed, when
    // reading the QPointer would cast a QWidget that is no longer a QTabBar.
    if (event->type() == QEvent::StyleChange && main_tab_bar_ && watched == main_tab_bar_)
        follow_main_tab_style();
    return QDialog::eventFilter(watched, event);
}

void ArchiveManager::follow_main_tab_style() {
    if (!main_tab_bar_)
        return;
    const QString sheet = main_tab_bar_->styleSheet();
    if (tabs_->tabBar()->styleSheet() != sheet)
        tabs_->tabBar()->setStyleSheet(sheet);
}

}  // namespace tavrel
