#pragma once
// One running copy per storage location: a lock file in the location, and a local socket over
// which a second start asks the first copy to show itself before it ends. A lock that nobody
// holds any more is taken over, whatever it says; one that a process holds is never pushed aside.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class Dialogs;

inline constexpr const char* INSTANCE_LOCK_FILE = "tavrel.lock";
// The longest snippet name ("<category>/<label>", UTF-8) that a start may ask to run.
inline constexpr int MAX_RUN_NAME_BYTES = 1024;

// What a start asks of the copy that runs: to show its window, to open the palette, or to run
// one snippet by its name.
struct InstanceRequest {
    enum class Kind { Show, Palette, Run };
    Kind kind = Kind::Show;
    QString name;  // Run only
};

// The request's line on the socket: exactly "show\n", "palette\n" or "run <name>\n". Empty
// for a name that no line may carry (too long, a control character, not text).
QByteArray request_line(const InstanceRequest& request);
// The request of a line; nullopt for anything but the exact lines above.
std::optional<InstanceRequest> parse_request_line(const QByteArray& line);
// The answer to a run: "ok\n", or "fail <reason>\n" with the reason on one line.
QByteArray run_answer(bool ran, const QString& reason);

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Outcome {
        First,       // the lock is ours; show requests arrive through show_requested
        HandedOver,  // another copy holds the folder and was asked to show itself
        NoAnswer,    // another copy holds the folder but could not be reached
        Blocked,     // where the lock goes there is something else (a folder with files, a link)
        Unlocked,    // no lock file can be made there (a folder that cannot be written)
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Answers a run request: done(true, {}) once the snippet ran, done(false, reason) when it
    // did not. Without a handler every run request fails.
    using RunDone = std::function<void(bool ran, const QString& reason)>;
    void set_run_handler(std::function<void(const QString& name, RunDone done)> handler) {
        run_handler_ = std::move(handler);
    }
    // What the copy holding the folder answered to the last request of claim() (its line);
    // empty when it answered nothing.
    const QByteArray& answer() const { return answer_; }

    // Takes the lock of folder, or hands "show yourself" to the copy that holds it. A lock that
    // no process holds (left by a copy that ended, here or on another computer, or damaged) is
    // taken over, and so is an empty folder in its place.
    Outcome claim(const QString& folder, const InstanceRequest& request = {});
    // Lets go of the lock and the socket (a start that hands its request to a copy it starts).
    void release();
    // Sends request to the copy that holds folder, trying for up to wait_ms while it starts,
    // and waits up to answer_ms for its answer. False when none could be reached.
    bool send(const QString& folder, const InstanceRequest& request, int wait_ms, int answer_ms);
    // Goes on in folder without its lock, when the user chose to start anyway; note says why.
    void start_unlocked(const QString& folder, const QString& note);
    // After an explicit switch of storage location: takes the new folder's lock first, then
    // lets the old one go. False, with the reason, when another copy holds the new folder.
    bool move_to(const QString& folder, QString* error = nullptr);
    const QString& folder() const { return folder_; }
    // What the status line should tell about the last claim or move: a lock taken over from
    // another computer, a start without the lock, a hand-over that cannot reach this copy.
    // Empty when there is nothing to tell.
    const QString& note() const { return note_; }

    // The local socket of the copy that holds folder: a named pipe on Windows, a socket in the
    // user's runtime folder elsewhere.
    static QString server_name(const QString& folder);

  signals:
    void show_requested();
    void palette_requested();

  private:
    enum class Take { Taken, Held, Blocked, Unusable };
    // Takes the lock of folder, clearing one that nobody holds first. *left_by: the other
    // computer whose lock was cleared.
    Take take_lock(const QString& folder, bool empty_is_stale, std::unique_ptr<QLockFile>* lock,
                   QString* left_by);
    std::unique_ptr<QLockFile> try_lock(const QString& folder, QLockFile::LockError* why);
    bool ask(const QString& folder, const QByteArray& line, int answer_ms);
    // The answer to a request line, now or (for a run) later.
    void handle(const QByteArray& line, const std::function<void(const QByteArray&)>& reply);
    void listen();
    void stop_listening();
    void add_note(const QString& text);

    std::unique_ptr<QLockFile> lock_;
    QObject* server_ = nullptr;  // the listening end of the socket, while there is one
    QString folder_;
    QString note_;
    QByteArray answer_;
    std::function<void(const QString& name, RunDone done)> run_handler_;
};

// The start of a copy on folder: takes the lock, or hands over to the copy that holds it. Where
// the copy that holds it does not answer, or something else is where the lock goes, a box tells
// so and offers to start anyway. True when this copy goes on; false when it ends, with the exit
// status in *exit_code.
// A request other than Show is handed over the same way; its answer is in instance.answer().
bool start_on(SingleInstance& instance, Dialogs& dialogs, const QString& folder, int* exit_code,
              const InstanceRequest& request = {});

}  // namespace tavrel
