// Category operations and the archive: the model changes the lists, these functions ask the
// questions, save, rebuild the tabs and report.

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "editing/archive_manager.h"
#include "model/operations.h"
#include "model/qt_text.h"

namespace tavrel {

// Returns an empty optional when the user gives no answer, which both callers take as a stop
// before the document is touched. The topmost state is applied again before returning, whatever
// the answer was.
std::optional<QString> TavrelApp::prompt_category_name(const QString& title, const QString& prompt,
                                                       const QString& initial) {
    // A topmost main window would cover the prompt on some window managers.
    apply_topmost(false);
    std::optional<QString> answer = dialogs().ask_text(ui_.root, title, prompt, initial, false);
    apply_topmost();
    return answer;
}

void TavrelApp::add_category() {
    const std::optional<QString> answer =
        prompt_category_name(QStringLiteral("Add Category"), QStringLiteral("Category Name:"));
    if (!answer)
        return;
    // An empty result means the document added nothing, so there is nothing to save or redraw.
    // Otherwise it holds the index of the new tab, which commit receives.
    const std::optional<int> added = doc_->add_category(answer->toStdString());
    if (!added)
        return;
    commit(QStringLiteral("Category added"), Redraw::Tabs, *added);
}

void TavrelApp::duplicate_category() {
    const Json* current = get_current_category();
    if (!current)
        return;
    const int index = get_current_tab_index();
    // Access is asked for before the document changes, so a refusal leaves the list as it was.
    if (!ensure_credentials_access(category_name(*current)))
        return;
    const std::optional<int> copy = doc_->duplicate_category(index);
    if (!copy)
        return;
    commit(QStringLiteral("Category duplicated"), Redraw::Tabs, *copy);
}

void TavrelApp::rename_category() {
    const Json* current = get_current_category();
    if (!current)
        return;
    const int index = get_current_tab_index();
    // A copy of the name, because current points into the document while two dialogs may run
    // below.
    const std::string old_name = category_name(*current);
    if (!ensure_credentials_access(old_name))
        return;
    const std::optional<QString> answer = prompt_category_name(
        QStringLiteral("Rename Category"), QStringLiteral("New category name:"), qs(old_name));
    if (!answer)
        return;
    if (!doc_->rename_category(index, answer->toStdString()))
        return;
    // Renaming keeps the position, so the index taken before the prompt still names the same tab.
    commit(QStringLiteral("Category renamed"), Redraw::Tabs, index);
}

void TavrelApp::archive_current_category() {
    const int index = get_current_tab_index();
    // The check runs before the question, so the user is not asked to confirm something that would
    // then be refused. A missing category ends silently, a protected one with a message.
    switch (check_archive_category(doc_->data(), index)) {
        case ArchiveCategoryCheck::no_category:
            return;
        case ArchiveCategoryCheck::protected_name:
            dialogs().info(ui_.root, QStringLiteral("Protected Category"),
                           QStringLiteral("Tickets, Emails, and Credentials cannot be archived."));
            return;
        case ArchiveCategoryCheck::allowed:
            break;
    }
    if (!dialogs().ask_yes_no(ui_.root, QStringLiteral("Archive Category"),
                              qs(archive_category_question(doc_->data()[index]))))
        return;
    // The archived tab is gone afterwards, so the document names the index to select next.
    const std::optional<int> select = doc_->archive_category(index);
    if (!select)
        return;
    commit(QStringLiteral("Category archived"), Redraw::Tabs, *select);
}

void TavrelApp::open_archive_manager() {
    // A second call brings the open window to the front instead of making another one.
    if (archive_manager_) {
        archive_manager_->raise();
        archive_manager_->activateWindow();
        return;
    }
    archive_manager_ = new ArchiveManager(*this);
    archive_manager_->show();
    archive_manager_->raise();
    archive_manager_->activateWindow();
}

// The four list operations report nothing on the status line.

void TavrelApp::restore_archived_snippet(int index) {
    // The result is the index of the category whose board is to be redrawn, not the snippet's
    // place in the archive.
    const std::optional<int> target = doc_->restore_archived_snippet(index);
    if (!target)
        return;
    commit(QString(), Redraw::Board, *target);
}

void TavrelApp::delete_archived_snippet_permanently(int index) {
    // Unlike the restore operations, this passes commit no redraw choice and no index.
    if (doc_->delete_archived_snippet_permanently(index))
        commit(QString());
}

void TavrelApp::restore_archived_category(int index) {
    // The index passed in counts archived categories; the one returned counts the live tabs.
    const std::optional<int> restored = doc_->restore_archived_category(index);
    if (!restored)
        return;
    commit(QString(), Redraw::Tabs, *restored);
}

void TavrelApp::delete_archived_category_permanently(int index) {
    if (doc_->delete_archived_category_permanently(index))
        commit(QString());
}

}  // namespace tavrel
