#include "SingleInstance.h"

#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 1000;
const QByteArray kReopen = "reopen\n";

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains(kReopen.trimmed())) Q_EMIT reopenRequested();
                peer->disconnectFromServer();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

QString SingleInstance::serverName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return folder + QStringLiteral("/pelko-%1.socket").arg(::getuid());
}

bool SingleInstance::askRunningToReopen() {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    socket.write(kReopen);
    return socket.waitForBytesWritten(kConnectTimeoutMs);
}

bool SingleInstance::listen() {
    // Only the owner may talk to it: the socket carries no other check.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(serverName())) return true;
    QLocalServer::removeServer(serverName());  // left behind by a console that crashed
    return server_.listen(serverName());
}
