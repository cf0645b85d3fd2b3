// Category operations and the archive: the model changes the lists, these functions ask the
// questions, save, rebuild the tabs and report.

#include "app/category_commands.h"

#include <QTabBar>
#include <QTabWidget>

#include "actions/dialogs.h"
#include "app/tavrel_app.h"
#include "model/operations.h"
#include "model/qt_text.h"
#include "views/archive_manager.h"
#include "views/main_window.h"

namespace tavrel {

namespace {

// The main window: owner of the prompts, the questions and the Archive Manager.
QWidget* main_window(const TavrelApp& app) {
    return app.window();
}

// The main window's tab row, whose style the Archive Manager's notebook follows.
QTabBar* main_tab_bar(const TavrelApp& app) {
    return app.window()->tab_bar();
}

}  // namespace

// The app is also the QObject parent, so this object does not outlive the app that app_ refers to.
CategoryCommands::CategoryCommands(TavrelApp& app) : QObject(&app), app_(app) {
    setObjectName(QStringLiteral("category_commands"));
}

// No answer comes back as nullopt, and the callers then stop without a message. The name itself is
// not checked here; the callers pass it to the document, which may refuse it.
std::optional<QString> CategoryCommands::prompt_name(const QString& title, const QString& prompt,
                                                     const QString& initial) {
    // A topmost main window would cover the prompt on some window managers.
    app_.placement().apply_topmost(false);
    std::optional<QString> answer =
        app_.dialogs().ask_text(main_window(app_), title, prompt, initial, false);
    // Puts the topmost state back for a cancelled prompt too, since the answer is not looked at
    // before this line.
    app_.placement().apply_topmost();
    return answer;
}

void CategoryCommands::add() {
    const std::optional<QString> answer =
        prompt_name(QStringLiteral("Add Category"), QStringLiteral("Category Name:"));
    if (!answer)
        return;
    // The document refuses by returning nullopt. Nothing has changed then, so there is no commit.
    const std::optional<int> added = app_.document().add_category(answer->toStdString());
    if (!added)
        return;
    // The index from the document makes the new category the selected tab after the rebuild.
    app_.commit(QStringLiteral("Category added"), TavrelApp::Redraw::Tabs, *added);
}

void CategoryCommands::duplicate_current() {
    const Json* current = app_.get_current_category();
    if (!current)
        return;
    const int index = app_.get_current_tab_index();
    // The texts are hidden by category name, and a copy may carry another one, so access has to be
    // granted before copying.
    if (!app_.credentials().ensure_access(category_name(*current)))
        return;
    // current points into the list that this call extends, so it must not be used from here on.
    const std::optional<int> copy = app_.document().duplicate_category(index);
    if (!copy)
        return;
    app_.commit(QStringLiteral("Category duplicated"), TavrelApp::Redraw::Tabs, *copy);
}

void CategoryCommands::rename_current() {
    const Json* current = app_.get_current_category();
    if (!current)
        return;
    const int index = app_.get_current_tab_index();
    // Copied as a value, because the name is needed again after the access check, as the prompt's
    // initial text.
    const std::string old_name = category_name(*current);
    // A board counts as credentials by its name. Under a new name its texts would show like any
    // others, so access comes before the rename.
    if (!app_.credentials().ensure_access(old_name))
        return;
    const std::optional<QString> answer = prompt_name(
        QStringLiteral("Rename Category"), QStringLiteral("New category name:"), qs(old_name));
    if (!answer)
        return;
    if (!app_.document().rename_category(index, answer->toStdString()))
        return;
    app_.commit(QStringLiteral("Category renamed"), TavrelApp::Redraw::Tabs, index);
}

void CategoryCommands::archive_current() {
    const int index = app_.get_current_tab_index();
    const Json& data = app_.document().data();
    // Checked before the question, so the user is not asked about a category that is missing or
    // protected. Past the switch the index is valid, and the question below can read data[index].
    switch (check_archive_category(data, index)) {
        case ArchiveCategoryCheck::no_category:
            return;
        case ArchiveCategoryCheck::protected_name:
            app_.dialogs().info(
                main_window(app_), QStringLiteral("Protected Category"),
                QStringLiteral("Tickets, Emails, and Credentials cannot be archived."));
            return;
        case ArchiveCategoryCheck::allowed:
            break;
    }
    if (!app_.dialogs().ask_yes_no(main_window(app_), QStringLiteral("Archive Category"),
                                   qs(archive_category_question(data[index]))))
        return;
    // The archived tab is gone afterwards, so the document says which one to select instead.
    const std::optional<int> select = app_.document().archive_category(index);
    if (!select)
        return;
    app_.commit(QStringLiteral("Category archived"), TavrelApp::Redraw::Tabs, *select);
}

// ---- Archive Manager ------------------------------------------------------------------------

void CategoryCommands::open_archive_manager() {
    // One manager at a time: a second call brings the open one forward. This needs
    // archive_manager_ to be null again once that window is gone.
    if (archive_manager_) {
        archive_manager_->raise();
        archive_manager_->activateWindow();
        return;
    }
    auto* manager = new ArchiveManager(main_window(app_), main_tab_bar(app_));
    archive_manager_ = manager;
    // The manager only sends requests with a row index. The slots here change the document,
    // commit, and hand the new lists back through show_archive_lists().
    connect(manager, &ArchiveManager::restore_snippet_requested, this,
            &CategoryCommands::restore_archived_snippet);
    connect(manager, &ArchiveManager::delete_snippet_requested, this,
            &CategoryCommands::delete_archived_snippet);
    connect(manager, &ArchiveManager::restore_category_requested, this,
            &CategoryCommands::restore_archived_category);
    connect(manager, &ArchiveManager::delete_category_requested, this,
            &CategoryCommands::delete_archived_category);
    // Filled before it is shown, so the window does not appear with empty lists.
    show_archive_lists();
    manager->show();
    manager->raise();
    manager->activateWindow();
}

void CategoryCommands::show_archive_lists() {
    if (archive_manager_)
        archive_manager_->show_lists(app_.document().archived_snippets(),
                                     app_.document().archived_categories());
}

void CategoryCommands::restore_archived_snippet(int index) {
    // The index counts in the list as last shown. Removing entry 1 of three moves entry 2 to 1, so
    // the lists must be handed over again after each change.
    const std::optional<int> target = app_.document().restore_archived_snippet(index);
    if (target)
        app_.commit(QString(), TavrelApp::Redraw::Board, *target);
    // Runs after a refused restore as well, which brings the shown lists back in step with the
    // document.
    show_archive_lists();
}

void CategoryCommands::delete_archived_snippet(int index) {
    // The manager owns this question, not the main window, so it opens over the window the user is
    // working in.
    if (!app_.dialogs().ask_yes_no(archive_manager_, QStringLiteral("Delete Permanently"),
                                   QStringLiteral("Delete this archived snippet permanently?")))
        return;
    // Only the archive has changed, so commit is given no tab to select and no redraw.
    if (app_.document().delete_archived_snippet_permanently(index))
        app_.commit(QString());
    show_archive_lists();
}

void CategoryCommands::restore_archived_category(int index) {
    const std::optional<int> restored = app_.document().restore_archived_category(index);
    // A restored category needs a tab of its own, so the tabs are rebuilt, where a restored
    // snippet redraws the board only.
    if (restored)
        app_.commit(QString(), TavrelApp::Redraw::Tabs, *restored);
    show_archive_lists();
}

void CategoryCommands::delete_archived_category(int index) {
    if (!app_.dialogs().ask_yes_no(archive_manager_, QStringLiteral("Delete Permanently"),
                                   QStringLiteral("Delete this archived category permanently?")))
        return;
    // The document reports whether something was deleted; with nothing deleted there is no commit,
    // but the lists are still refreshed.
    if (app_.document().delete_archived_category_permanently(index))
        app_.commit(QString());
    show_archive_lists();
}

}  // namespace tavrel
