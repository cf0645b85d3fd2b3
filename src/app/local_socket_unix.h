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
    // Gets a peer's request line (with its "\n") and returns the answer to send back; nothing is
    // sent when it is empty. The peer is let go after that either way.
    using Handler = std::function<QByteArray(const QByteArray& line)>;
    // The longest request line read; a peer that sends more without a line break is dropped.
    static constexpr int MAX_LINE = 64;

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
// times.answer_ms for its answer, which is not needed: the request is delivered either way.
// False when nobody of this user listens there or the request cannot be written in time.
bool send_local_request(const QString& path, const QByteArray& request, LocalRequestTimes times);

}  // namespace tavrel
