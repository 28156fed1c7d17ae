#pragma once

#include "MessageGenerator.h"
#include "Scenario.h"

#include <QIODevice>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// Writes one device's relay stream to a client: the scenario's content, cut into its
// write sizes in turn, at its rate. Each piece is one write to the socket. Ends the
// connection when the content is out if the scenario says so. Owned by the socket.
class RelayWriter : public QObject {
public:
    // `done` is told the number of bytes written once all content is out.
    RelayWriter(QIODevice* socket, const SimDevice& device, std::function<void(qint64)> done);

private:
    static constexpr qint64 kHighWater = 1 << 20;
    static constexpr qsizetype kDefaultWrite = 64 * 1024;
    static constexpr int kRateTickMs = 20;
    static constexpr int kPiecesPerTurn = 512;

    void pump();
    void pumpSome();
    // Tops `pending_` up to at least `bytes`, as far as the content allows.
    void produce(qsizetype bytes);
    bool exhausted() const;

    QIODevice* socket_;
    const SimDevice::Stream stream_;
    std::optional<MessageGenerator> generator_;
    std::function<void(qint64)> done_;
    QByteArray pending_;
    qsizetype fixedOffset_ = 0;
    int64_t generated_ = 0;
    int writeIndex_ = 0;
    qint64 written_ = 0;
    bool finished_ = false;
    bool scheduled_ = false;
    bool pumping_ = false;
    // Rate limiting: the messages the clock allows so far.
    QTimer tick_;
    double allowance_ = 0;
    qint64 startMs_ = 0;
};
