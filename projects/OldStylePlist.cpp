#include "OldStylePlist.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>

namespace {

bool isUnquotedChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c == u'/' || c == u':' || c == u'.' || c == u'-' ||
           c >= 0x80;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

class Parser {
public:
    explicit Parser(const QString& text) : text_(text) {}

    OldStylePlistResult run() {
        std::optional<QVariant> value = parseValue(0);
        if (value && (!skipSpace() || pos_ < text_.size())) {
            fail(QStringLiteral("unexpected text after the property list"));
            value.reset();
        }
        if (!value) return {std::nullopt, error_};
        return {std::move(value), {}};
    }

private:
    std::optional<QVariant> parseValue(int depth) {
        if (!skipSpace()) return std::nullopt;
        if (pos_ >= text_.size()) return fail(QStringLiteral("unexpected end of text"));
        if (depth >= kMaxPlistDepth) return fail(QStringLiteral("nesting too deep"));
        const char16_t c = text_[pos_].unicode();
        if (c == u'{') return parseDictionary(depth);
        if (c == u'(') return parseArray(depth);
        if (c == u'<') return parseData();
        if (c == u'"' || c == u'\'') return wrap(parseQuoted());
        if (isUnquotedChar(c)) return QVariant(parseUnquoted());
        return fail(QStringLiteral("unexpected character '%1'").arg(QChar(c)));
    }

    std::optional<QVariant> parseDictionary(int depth) {
        ++pos_;  // '{'
        QVariantMap map;
        for (;;) {
            if (!skipSpace()) return std::nullopt;
            if (pos_ >= text_.size()) return fail(QStringLiteral("unterminated dictionary"));
            if (text_[pos_] == u'}') {
                ++pos_;
                return QVariant(std::move(map));
            }
            std::optional<QString> key = parseKey();
            if (!key) return std::nullopt;
            if (!expect(u'=', "'=' after a dictionary key")) return std::nullopt;
            std::optional<QVariant> value = parseValue(depth + 1);
            if (!value) return std::nullopt;
            if (!expect(u';', "';' after a dictionary value")) return std::nullopt;
            map.insert(*key, std::move(*value));
        }
    }

    std::optional<QVariant> parseArray(int depth) {
        ++pos_;  // '('
        QVariantList list;
        for (;;) {
            if (!skipSpace()) return std::nullopt;
            if (pos_ < text_.size() && text_[pos_] == u')') {
                ++pos_;
                return QVariant(std::move(list));
            }
            std::optional<QVariant> value = parseValue(depth + 1);
            if (!value) return std::nullopt;
            list.append(std::move(*value));
            if (!skipSpace()) return std::nullopt;
            if (pos_ < text_.size() && text_[pos_] == u',') {
                ++pos_;
                continue;
            }
            if (!expect(u')', "',' or ')' in an array")) return std::nullopt;
            return QVariant(std::move(list));
        }
    }

    std::optional<QString> parseKey() {
        const char16_t c = text_[pos_].unicode();
        if (c == u'"' || c == u'\'') return parseQuoted();
        if (isUnquotedChar(c)) return parseUnquoted();
        fail(QStringLiteral("a dictionary key must be a string"));
        return std::nullopt;
    }

    std::optional<QVariant> parseData() {
        ++pos_;  // '<'
        QByteArray data;
        int high = -1;
        for (; pos_ < text_.size(); ++pos_) {
            const char16_t c = text_[pos_].unicode();
            if (c == u'>') {
                if (high >= 0) return fail(QStringLiteral("odd number of hex digits in data"));
                ++pos_;
                return QVariant(std::move(data));
            }
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                if (c == u'\n') ++line_;
                continue;
            }
            const int digit = hexDigit(c);
            if (digit < 0) return fail(QStringLiteral("bad character in data"));
            if (high < 0) {
                high = digit;
            } else {
                data.append(char(high << 4 | digit));
                high = -1;
            }
        }
        return fail(QStringLiteral("unterminated data"));
    }

    QString parseUnquoted() {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && isUnquotedChar(text_[pos_].unicode())) ++pos_;
        return text_.mid(start, pos_ - start);
    }

    std::optional<QString> parseQuoted() {
        const QChar quote = text_[pos_++];
        const int startLine = line_;
        QString out;
        while (pos_ < text_.size()) {
            const QChar c = text_[pos_++];
            if (c == quote) return out;
            if (c == u'\n') ++line_;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (pos_ >= text_.size()) break;
            out.append(parseEscape());
        }
        line_ = startLine;
        fail(QStringLiteral("unterminated quoted string"));
        return std::nullopt;
    }

    // The character after a backslash, with the backslash already read.
    QChar parseEscape() {
        const char16_t c = text_[pos_++].unicode();
        switch (c) {
        case u'a': return QChar(0x07);
        case u'b': return QChar(0x08);
        case u'f': return QChar(0x0C);
        case u'n': return QChar(0x0A);
        case u'r': return QChar(0x0D);
        case u't': return QChar(0x09);
        case u'v': return QChar(0x0B);
        case u'U': {
            char16_t code = 0;
            for (int n = 0; n < 4 && pos_ < text_.size(); ++n, ++pos_) {
                const int digit = hexDigit(text_[pos_].unicode());
                if (digit < 0) break;
                code = char16_t(code << 4 | digit);
            }
            return QChar(code);
        }
        default:
            break;
        }
        if (c >= u'0' && c <= u'7') {
            int code = c - u'0';
            for (int n = 1; n < 3 && pos_ < text_.size(); ++n, ++pos_) {
                const char16_t d = text_[pos_].unicode();
                if (d < u'0' || d > u'7') break;
                code = code << 3 | (d - u'0');
            }
            return QChar(char16_t(code));
        }
        if (c == u'\n') ++line_;
        return QChar(c);  // \" \' \\ and any other character stand for themselves
    }

    // Skips blanks and comments; false (with the error set) for an unterminated comment.
    bool skipSpace() {
        while (pos_ < text_.size()) {
            const char16_t c = text_[pos_].unicode();
            if (c == u'\n') {
                ++line_;
                ++pos_;
            } else if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v') {
                ++pos_;
            } else if (c == u'/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'/') {
                while (pos_ < text_.size() && text_[pos_] != u'\n') ++pos_;
            } else if (c == u'/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'*') {
                const qsizetype end = text_.indexOf(QLatin1StringView("*/"), pos_ + 2);
                if (end < 0) {
                    fail(QStringLiteral("unterminated comment"));
                    return false;
                }
                line_ += int(QStringView(text_).sliced(pos_, end - pos_).count(u'\n'));
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool expect(char16_t c, const char* what) {
        if (!skipSpace()) return false;
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        fail(QStringLiteral("expected %1").arg(QLatin1StringView(what)));
        return false;
    }

    std::optional<QVariant> fail(const QString& message) {
        if (error_.message.isEmpty()) error_ = {line_, message};
        return std::nullopt;
    }

    static std::optional<QVariant> wrap(std::optional<QString> text) {
        if (!text) return std::nullopt;
        return QVariant(std::move(*text));
    }

    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    PlistParseError error_;
};

}  // namespace

OldStylePlistResult parseOldStylePlist(QByteArrayView bytes) {
    // UTF-8 unless a byte-order mark says UTF-16 or UTF-32, as in files saved by editors.
    const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return {std::nullopt, {0, QStringLiteral("the text is not valid Unicode")}};
    return Parser(text).run();
}
