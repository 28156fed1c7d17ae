#pragma once

// Generated relay traffic for tests and benchmarks: realistic messages of many
// processes and levels, with some non-ASCII text and a share of lines that do not match.

#include <QByteArray>
#include <QString>

#include <random>
#include <string>

class SyslogGenerator {
public:
    explicit SyslogGenerator(uint64_t seed = 1) : rng_(seed) {}

    // One message with its final line feed, without the NUL.
    QByteArray message() {
        if (uniform(100) == 0) return "this line has no header, only text " + text(20, 80) + '\n';
        QByteArray m;
        m.reserve(480);
        m += months()[uniform(12)];
        const int day = 1 + int(uniform(28));
        m += day < 10 ? "  " : " ";
        m += QByteArray::number(day) + ' ' + two(uniform(24)) + ':' + two(uniform(60)) + ':' +
             two(uniform(60)) + ' ';
        m += devices()[uniform(4)];
        m += ' ';
        m += process(uniform(60));
        m += '[' + QByteArray::number(1 + uniform(99999)) + "] <";
        m += levels()[uniform(6)];
        m += ">: ";
        m += text(20, 400);
        m += '\n';
        return m;
    }

    // A stream of whole messages, each ended by a NUL, of at least `bytes` bytes.
    QByteArray stream(qsizetype bytes) {
        QByteArray s;
        s.reserve(bytes + 512);
        while (s.size() < bytes) {
            s += message();
            s += '\0';
        }
        return s;
    }

    // `message` with a few random edits of the characters the pattern cares about.
    QByteArray mutate(const QByteArray& message) {
        static const char16_t* const kAlphabet[] = {
            u" ", u"[", u"]", u"<", u">", u":", u"0", u"7", u"A", u"z", u"_", u"^", u"\n",
            u"\r", u"\t", u"é", u"你", u"\u2028", u"Jan 1 ", u"12:34:56", u"libxpc.dylib"};
        QString s = QString::fromUtf8(message);
        const int edits = 1 + int(uniform(4));
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = s.isEmpty() ? 0 : qsizetype(uniform(uint64_t(s.size())));
            const QString piece = QString::fromUtf16(kAlphabet[uniform(std::size(kAlphabet))]);
            switch (uniform(3)) {
            case 0: s.insert(at, piece); break;
            case 1: s.replace(at, 1, piece); break;
            default: s.remove(at, 1 + qsizetype(uniform(3))); break;
            }
        }
        return s.toUtf8();
    }

    uint64_t uniform(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }

private:
    static const char* const* months() {
        static const char* const m[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        return m;
    }
    static const char* const* devices() {
        static const char* const d[] = {"iPhone", "Bobs-iPhone", "iPad-Pro", "Demo-iPhone"};
        return d;
    }
    static const char* const* levels() {
        static const char* const l[] = {"Notice", "Warning", "Error", "Debug", "Info", "Critical"};
        return l;
    }
    static QByteArray two(uint64_t v) { return QByteArray::number(v).rightJustified(2, '0'); }

    QByteArray process(uint64_t i) {
        static const char* const base[] = {"SpringBoard", "installd", "Demo", "backboardd",
                                           "kernel", "locationd", "Mail", "Safari", "amfid",
                                           "Photos Helper", "com.apple.WebKit.WebContent",
                                           "mediaserverd"};
        static const char* const suffix[] = {"", "(UIKitCore)", "(CoreFoundation)",
                                             "(libsystem_asl.dylib)", " Agent"};
        return QByteArray(base[i % std::size(base)]) + suffix[i / std::size(base) % std::size(suffix)];
    }

    QByteArray text(int min, int max) {
        static const char* const words[] = {"request", "finished", "in", "ms", "the", "network",
                                            "connection", "was", "lost", "0x16b0c7000", "=",
                                            "{", "}", "path:", "/private/var/mobile", "[sync]",
                                            "<private>", "done", "failed", "bytes"};
        // About one message in ten carries non-ASCII text.
        static const char* const foreign[] = {"\xe4\xbd\xa0\xe5\xa5\xbd", "caf\xc3\xa9",
                                              "\xe2\x9c\x93", "Zo\xc3\xab\xe2\x80\x99s"};
        const qsizetype length = min + qsizetype(uniform(uint64_t(max - min + 1)));
        QByteArray t;
        t.reserve(length + 24);
        while (t.size() < length) {
            if (!t.isEmpty()) t += ' ';
            t += words[uniform(std::size(words))];
        }
        if (uniform(10) == 0) t += QByteArray(" ") + foreign[uniform(std::size(foreign))];
        return t;
    }

    std::mt19937_64 rng_;
};
