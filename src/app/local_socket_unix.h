#pragma once
// A local stream socket in the file system (AF_UNIX) that nobody but this user can reach: its
// file is made in a private folder and moved into place only when it is ready, it is 0600, and
// both ends check that the other one runs as the same user.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

namespace tavrel {

class LocalLineServer : public QObject {
  public:
    // Sends the answer to the peer (nothing when it is empty) and lets it go; later calls do
    // nothing. Safe to call after the peer or the server is gone.
    using Reply = std::function<void(const QByteArray& answer)>;
    // Gets a peer's request line (with its "\n") and a reply, which it calls now or later (a
    // request that takes a while, like a typing run); until then the peer is kept.
    using Handler = std::function<void(const QByteArray& line, const Reply& reply)>;
    // The longest request line read; a peer that sends more without a line break is dropped.
    static constexpr int MAX_LINE = 1200;

    // Listens at path, replacing whatever file is there (the caller knows it is stale) and an
    // empty folder; a folder with anything in it is left alone. Null, with the reason in *why,
    // when nothing can listen there, for instance a path too long for a socket address. A peer
    // that sends no whole line within silence_ms is dropped.
    static LocalLineServer* listen(const QString& path, int silence_ms, Handler handler,
                                   QObject* parent, QString* why = nullptr);
    // Stops listening and removes the socket file.
    ~LocalLineServer() override;

  private:
    LocalLineServer(int fd, QByteArray path, int silence_ms, Handler handler, QObject* parent);
    void accept_peers();

    int fd_;
    QByteArray path_;
    int silence_ms_;
    Handler handler_;
    QSocketNotifier* notifier_;
};

struct LocalRequestTimes {
    int connect_ms;
    int write_ms;
    int answer_ms;
};

// Sends request to the server of this user that listens at path and waits up to
// times.answer_ms for its answer line, which goes to *answer when asked for (empty when none
// came in time or the server hung up first). False when nobody of this user listens there or the
// request cannot be written in time.
bool send_local_request(const QString& path, const QByteArray& request, LocalRequestTimes times,
                        QByteArray* answer = nullptr);

}  // namespace tavrel
