#pragma once
// One running copy per storage location: a lock file in the location, and a local socket over
// which a second start asks the first copy to show itself before it ends.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace tavrel {

inline constexpr const char* INSTANCE_LOCK_FILE = "tavrel.lock";

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Outcome {
        First,       // the lock is ours; show requests arrive through show_requested
        HandedOver,  // another copy holds the folder and was asked to show itself
        NoAnswer,    // another copy holds the folder but could not be reached
        Unlocked,    // no lock file can be made there (a folder that cannot be written)
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock of folder, or hands "show yourself" to the copy that holds it. A lock left
    // by a copy that no longer runs is taken over.
    Outcome claim(const QString& folder);
    // After an explicit switch of storage location: takes the new folder's lock first, then
    // lets the old one go. False, with the reason, when another copy holds the new folder.
    bool move_to(const QString& folder, QString* error = nullptr);
    const QString& folder() const { return folder_; }

    // The local socket of the copy that holds folder: a named pipe on Windows, a socket in the
    // user's runtime folder elsewhere.
    static QString server_name(const QString& folder);

  signals:
    void show_requested();

  private:
    std::unique_ptr<QLockFile> try_lock(const QString& folder, QLockFile::LockError* why);
    bool ask_to_show(const QString& folder);
    void listen();
    void stop_listening();

    std::unique_ptr<QLockFile> lock_;
    QObject* server_ = nullptr;  // the listening end of the socket, while there is one
    QString folder_;
};

}  // namespace tavrel
