#include "Framing.h"

#include <QtEndian>

namespace Framing {

QByteArray muxPacket(uint32_t tag, const Plist& plist) {
    const QByteArray body = plist.toXml();
    QByteArray out(kMuxHeaderSize, Qt::Uninitialized);
    const uint32_t words[4] = {static_cast<uint32_t>(kMuxHeaderSize + body.size()), kMuxVersion,
                               kMuxPlistMessage, tag};
    for (int i = 0; i < 4; ++i) qToLittleEndian(words[i], out.data() + 4 * i);
    return out + body;
}

Take takeMuxPacket(QByteArray& buffer, MuxPacket& packet) {
    if (buffer.size() < static_cast<qsizetype>(kMuxHeaderSize)) return Take::Incomplete;
    const auto length = qFromLittleEndian<uint32_t>(buffer.constData());
    if (length < kMuxHeaderSize || length > kMaxFrame) return Take::Malformed;
    if (buffer.size() < static_cast<qsizetype>(length)) return Take::Incomplete;
    packet.tag = qFromLittleEndian<uint32_t>(buffer.constData() + 12);
    packet.plist = Plist::parse(buffer.mid(kMuxHeaderSize, length - kMuxHeaderSize));
    buffer.remove(0, length);
    return packet.plist.isDict() ? Take::Frame : Take::Malformed;
}

QByteArray lockdownFrame(const Plist& plist) {
    const QByteArray body = plist.toXml();
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(static_cast<uint32_t>(body.size()), out.data());
    return out + body;
}

Take takeLockdownFrame(QByteArray& buffer, Plist& plist) {
    if (buffer.size() < 4) return Take::Incomplete;
    const auto length = qFromBigEndian<uint32_t>(buffer.constData());
    if (length > kMaxFrame) return Take::Malformed;
    if (buffer.size() < static_cast<qsizetype>(4 + length)) return Take::Incomplete;
    plist = Plist::parse(buffer.mid(4, length));
    buffer.remove(0, 4 + length);
    return plist.isDict() ? Take::Frame : Take::Malformed;
}

}  // namespace Framing
