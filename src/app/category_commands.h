#pragma once
// The category operations of the controls row and the "More" menu, and the Archive Manager:
// the model changes the lists, these ask the questions, end in the application's commit() and
// hand the manager its new lists.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace tavrel {

class ArchiveManager;
class TavrelApp;

class CategoryCommands final : public QObject {
    Q_OBJECT
  public:
    explicit CategoryCommands(TavrelApp& app);

    void add();
    void duplicate_current();
    void rename_current();
    void archive_current();
    void open_archive_manager();

    // The open Archive Manager, if any (it is modal, so there is at most one).
    QPointer<ArchiveManager> archive_manager() const { return archive_manager_; }

  private:
    // Name prompt of add/rename: always-on-top is off while it is open. nullopt when cancelled.
    std::optional<QString> prompt_name(const QString& title, const QString& prompt,
                                       const QString& initial = {});
    // The Archive Manager's list operations; index is a position in the archive list. They
    // report nothing on the status line.
    void restore_archived_snippet(int index);
    void delete_archived_snippet(int index);
    void restore_archived_category(int index);
    void delete_archived_category(int index);
    void show_archive_lists();

    TavrelApp& app_;
    QPointer<ArchiveManager> archive_manager_;
};

}  // namespace tavrel
