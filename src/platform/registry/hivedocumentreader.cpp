#include "platform/registry/hivedocument.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::registry {

namespace {

// Reads a hive document straight into its keys: a long host list's hive took half a second to read as a JSON
// document first. It takes exactly what Qt's JSON parser, which earlier versions read with, takes as a hive, so
// that no store that loaded before is taken as damaged now and none damaged before is taken: JSON in UTF-8 with an
// object at the top, as leniently as Qt reads it (a byte order mark, control characters in texts, any character
// escaped, "1." and ".5"), fields of other names skipped, of a field given twice the last one, and nesting no
// deeper than Qt's parser takes.
class DocumentReader {
public:
    explicit DocumentReader(const QByteArray& bytes)
        : begin_(bytes.constData()), at_(begin_), end_(begin_ + bytes.size()) {}

    std::optional<HiveNode> read(QString* why) {
        // A byte order mark, which an editor may put first, is no part of the document.
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0)
            at_ += 3;
        HiveNode root;
        skipBlanks();
        bool typed = at_ < end_ && *at_ == '{';
        if (typed)
            typed = key(root, 0);
        else
            skipValue(0);
        skipBlanks();
        if (!broken_ && at_ != end_)
            fail("text after the end of the document");
        if (broken_) {
            *why = QStringLiteral("not a JSON document (%1 at byte %2)").arg(QLatin1StringView(broken_)).arg(where_);
            return std::nullopt;
        }
        if (!typed) {
            *why = QStringLiteral("a key or value of the wrong type");
            return std::nullopt;
        }
        return root;
    }

private:
    // As deep as Qt's parser nests.
    static constexpr int maxDepth = 1024;
    // Texts this short are kept once: value names and most values repeat in every row of a list.
    static constexpr std::size_t maxKeptLength = 32;
    static constexpr std::size_t maxKeptTexts = 4096;

    // What a field held, for the fields a value entry may have.
    struct Field {
        enum Kind { Missing, Text, Number, Other } kind = Missing;
        QString text;
        double number = 0;
    };

    void fail(const char* what) {
        if (!broken_) {
            broken_ = what;
            where_ = at_ - begin_;
        }
        at_ = end_;
    }

    void skipBlanks() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    // Takes c after blanks; false, the document broken, when another character comes.
    bool expect(char c) {
        skipBlanks();
        if (at_ < end_ && *at_ == c) {
            ++at_;
            return true;
        }
        fail("a character out of place");
        return false;
    }

    // Whether the next character after blanks is c, taken when it is.
    bool next(char c) {
        skipBlanks();
        if (at_ < end_ && *at_ == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Walks the members of an object at at_ ("{" next), calling member with each name; member reads the value.
    template <typename Member> void members(int depth, Member member) {
        if (depth >= maxDepth)
            return fail("nesting too deep");
        if (!expect('{') || next('}'))
            return;
        do {
            skipBlanks();
            QString name;
            if (!atText())
                return fail("a member without a name");
            if (!text(name, false) || !expect(':'))
                return;
            skipBlanks();
            member(name, depth + 1);
        } while (!broken_ && next(','));
        expect('}');
    }

    // Walks the items of a list at at_ ("[" next).
    template <typename Item> void items(int depth, Item item) {
        if (depth >= maxDepth)
            return fail("nesting too deep");
        if (!expect('[') || next(']'))
            return;
        do {
            skipBlanks();
            item(depth + 1);
        } while (!broken_ && next(','));
        expect(']');
    }

    // A key's object; false when it or anything in it has a field of another type than a writer writes.
    bool key(HiveNode& node, int depth) {
        bool nameTyped = true;
        bool valuesTyped = true;
        bool keysTyped = true;
        members(depth, [&](const QString& field, int inner) {
            if (field == QLatin1StringView("name")) {
                nameTyped = atText() && text(node.name);
                if (!nameTyped)
                    skipValue(inner);
            } else if (field == QLatin1StringView("values")) {
                // Gathered first, so that each key's list is allocated once at its size: a value holds no keys,
                // so no other list is gathered meanwhile.
                valuesRead_.clear();
                valuesTyped = list(inner, [&](int itemDepth) {
                    valuesRead_.emplace_back();
                    return this->value(valuesRead_.back(), itemDepth);
                });
                node.values.clear();
                node.values.reserve(qsizetype(valuesRead_.size()));
                std::move(valuesRead_.begin(), valuesRead_.end(), std::back_inserter(node.values));
            } else if (field == QLatin1StringView("keys")) {
                node.children.clear();
                keysTyped = list(inner, [&](int itemDepth) {
                    node.children.emplace_back();
                    return key(node.children.back(), itemDepth);
                });
            } else {
                skipValue(inner);
            }
        });
        return nameTyped && valuesTyped && keysTyped;
    }

    // A list of objects read by object; false when the field is no list or an item no object, or object says so.
    template <typename Object> bool list(int depth, Object object) {
        skipBlanks();
        if (at_ >= end_ || *at_ != '[') {
            skipValue(depth);
            return false;
        }
        bool typed = true;
        items(depth, [&](int itemDepth) {
            if (at_ < end_ && *at_ == '{') {
                typed = object(itemDepth) && typed;
            } else {
                skipValue(itemDepth);
                typed = false;
            }
        });
        return typed;
    }

    // A value's object: a text under "string", else a number from 0 to 2^32 - 1 under "dword", else base64
    // under "binary"; false when it holds none of them or its name is no text.
    bool value(HiveValue& value, int depth) {
        bool nameTyped = true;
        Field string;
        Field dword;
        Field binary;
        members(depth, [&](const QString& field, int inner) {
            if (field == QLatin1StringView("name")) {
                nameTyped = atText() && text(value.name);
                if (!nameTyped)
                    skipValue(inner);
            } else if (field == QLatin1StringView("string")) {
                string = this->field(inner);
            } else if (field == QLatin1StringView("dword")) {
                dword = this->field(inner);
            } else if (field == QLatin1StringView("binary")) {
                binary = this->field(inner);
            } else {
                skipValue(inner);
            }
        });
        if (!nameTyped)
            return false;
        if (string.kind == Field::Text) {
            value.data = std::move(string.text);
            return true;
        }
        if (dword.kind == Field::Number) {
            if (!(dword.number >= 0 && dword.number <= 4294967295.0 && std::floor(dword.number) == dword.number))
                return false;
            value.data = static_cast<quint32>(dword.number);
            return true;
        }
        if (binary.kind == Field::Text) {
            auto decoded =
                QByteArray::fromBase64Encoding(binary.text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return false;
            value.data = std::move(*decoded);
            return true;
        }
        return false;
    }

    Field field(int depth) {
        Field read;
        if (atText()) {
            read.kind = text(read.text) ? Field::Text : Field::Other;
        } else if (at_ < end_ && (*at_ == '-' || *at_ == '.' || (*at_ >= '0' && *at_ <= '9'))) {
            read.kind = number(read.number) ? Field::Number : Field::Other;
        } else {
            skipValue(depth);
            read.kind = Field::Other;
        }
        return read;
    }

    bool atText() const { return at_ < end_ && *at_ == '"'; }

    // Any JSON value, checked and passed over.
    void skipValue(int depth) {
        skipBlanks();
        if (at_ >= end_)
            return fail("a value missing");
        switch (*at_) {
        case '{':
            return members(depth, [this](const QString&, int inner) { skipValue(inner); });
        case '[':
            return items(depth, [this](int inner) { skipValue(inner); });
        case '"': {
            QString ignored;
            text(ignored);
            return;
        }
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default: {
            double ignored = 0;
            number(ignored);
        }
        }
    }

    void word(std::string_view expected) {
        if (std::size_t(end_ - at_) >= expected.size() && std::memcmp(at_, expected.data(), expected.size()) == 0)
            at_ += expected.size();
        else
            fail("an unknown word");
    }

    // A number as Qt's parser takes it: JSON's, but with the digits before or after a decimal point optional (not
    // both); false, the document broken, when it is none or beyond the range of a double.
    bool number(double& out) {
        const char* const start = at_;
        auto digits = [this] {
            const char* first = at_;
            while (at_ < end_ && *at_ >= '0' && *at_ <= '9')
                ++at_;
            return at_ > first;
        };
        if (at_ < end_ && *at_ == '-')
            ++at_;
        bool whole = false;
        if (at_ < end_ && *at_ == '0') {
            ++at_;
            whole = true;
        } else {
            whole = digits();
        }
        bool fraction = false;
        if (at_ < end_ && *at_ == '.') {
            ++at_;
            fraction = digits();
        }
        if (!whole && !fraction)
            return fail("a malformed number"), false;
        if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ < end_ && (*at_ == '+' || *at_ == '-'))
                ++at_;
            if (!digits())
                return fail("a malformed number"), false;
        }
        // from_chars takes no '+' and no number without digits before the point: the text is given as it would be.
        QByteArray spelled(start, at_ - start);
        if (!whole)
            spelled.insert(spelled.startsWith('-') ? 1 : 0, '0');
        const auto [end, error] = std::from_chars(spelled.constData(), spelled.constData() + spelled.size(), out);
        if (error != std::errc() || end != spelled.constData() + spelled.size() || !std::isfinite(out))
            return fail("a number out of range"), false;
        return true;
    }

    // A text at at_ ('"' next), its escapes resolved; false, the document broken, when it is malformed. valueText:
    // a value, not the name of an object's member.
    bool text(QString& out, bool valueText = true) {
        ++at_;
        const char* start = at_;
        bool ascii = true;
        bool escaped = false;
        while (at_ < end_ && *at_ != '"') {
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '\\') {
                escaped = true;
                if (++at_ == end_)
                    break;
            } else if (c >= 0x80) {
                ascii = false;
            }
            ++at_;
        }
        if (at_ >= end_)
            return fail("a text not ended"), false;
        // Qt's parser drops a byte order mark that begins a value's text without escapes, not a member's name.
        if (valueText && !escaped && at_ - start >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0)
            start += 3;
        const std::string_view raw(start, std::size_t(at_ - start));
        ++at_;
        if (ascii && !escaped) {
            out = kept(raw);
            return true;
        }
        return decode(raw, out);
    }

    // A plain text, the one kept for it when it is short.
    QString kept(std::string_view raw) {
        if (raw.size() > maxKeptLength)
            return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        if (const auto found = kept_.find(raw); found != kept_.end())
            return found->second;
        QString made = QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        if (kept_.size() < maxKeptTexts)
            kept_.emplace(raw, made);
        return made;
    }

    // A text with escapes or other than ASCII characters.
    bool decode(std::string_view raw, QString& out) {
        out.clear();
        out.reserve(qsizetype(raw.size()));
        const char* at = raw.data();
        const char* const end = at + raw.size();
        while (at < end) {
            const char* run = at;
            while (at < end && *at != '\\')
                ++at;
            if (at > run && !appendUtf8(run, at, out))
                return fail("a text that is no UTF-8"), false;
            if (at == end)
                break;
            ++at;
            char16_t unit = 0;
            switch (*at++) {
            case '"':
                unit = u'"';
                break;
            case '\\':
                unit = u'\\';
                break;
            case '/':
                unit = u'/';
                break;
            case 'b':
                unit = u'\b';
                break;
            case 'f':
                unit = u'\f';
                break;
            case 'n':
                unit = u'\n';
                break;
            case 'r':
                unit = u'\r';
                break;
            case 't':
                unit = u'\t';
                break;
            case 'u':
                if (end - at < 4 || !hex(at, unit))
                    return fail("a malformed escape"), false;
                at += 4;
                break;
            default:
                // As Qt's parser reads it: the character escaped, a byte of UTF-8 taken alone.
                unit = char16_t(static_cast<unsigned char>(at[-1]));
            }
            out.append(QChar(unit));
        }
        return true;
    }

    static bool hex(const char* at, char16_t& unit) {
        unsigned value = 0;
        for (int index = 0; index < 4; ++index) {
            const char c = at[index];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value * 16 + unsigned(digit);
        }
        unit = char16_t(value);
        return true;
    }

    // Appends the UTF-8 of [from, to), every character as it is; false when it is not well-formed UTF-8 (overlong
    // forms, surrogates and code points above U+10FFFF included).
    static bool appendUtf8(const char* from, const char* to, QString& out) {
        for (const char* at = from; at < to;) {
            const auto lead = static_cast<unsigned char>(*at);
            if (lead < 0x80) {
                out.append(QChar(char16_t(lead)));
                ++at;
                continue;
            }
            int length = 0;
            char32_t code = 0;
            char32_t least = 0;
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
                code = lead & 0x1F;
                least = 0x80;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                code = lead & 0x0F;
                least = 0x800;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                code = lead & 0x07;
                least = 0x10000;
            } else {
                return false;
            }
            if (to - at < length)
                return false;
            for (int index = 1; index < length; ++index) {
                const auto follow = static_cast<unsigned char>(at[index]);
                if ((follow & 0xC0) != 0x80)
                    return false;
                code = (code << 6) | (follow & 0x3F);
            }
            if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            if (code < 0x10000) {
                out.append(QChar(char16_t(code)));
            } else {
                out.append(QChar(QChar::highSurrogate(code)));
                out.append(QChar(QChar::lowSurrogate(code)));
            }
            at += length;
        }
        return true;
    }

    const char* const begin_;
    const char* at_;
    const char* const end_;
    const char* broken_ = nullptr;
    qsizetype where_ = 0;
    std::unordered_map<std::string_view, QString> kept_;
    std::vector<HiveValue> valuesRead_;
};

} // namespace

std::optional<HiveNode> parseHiveDocument(const QByteArray& bytes, QString* why) {
    return DocumentReader(bytes).read(why);
}

} // namespace platform::registry
