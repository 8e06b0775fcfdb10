#include "platform/registry/hivedocument.h"

namespace platform::registry {

namespace {

// The document is written straight as text rather than built as a JSON object first: a long host list's hive
// took most of a second to write that way, and a program rewrites it at every change. The fields are written in
// the order Qt's JSON writer puts them (sorted by name), so the file is byte for byte what earlier versions wrote,
// but for a text that opens with a byte order mark, which they lost.
class DocumentWriter {
public:
    explicit DocumentWriter(QByteArray& out) : out_(out) {}

    void key(const HiveNode& node) {
        out_.append("{\"keys\":[");
        for (std::size_t index = 0; index < node.children.size(); ++index) {
            if (index > 0)
                out_.append(',');
            key(node.children[index]);
        }
        out_.append("],\"name\":");
        text(node.name);
        out_.append(",\"values\":[");
        for (qsizetype index = 0; index < node.values.size(); ++index) {
            if (index > 0)
                out_.append(',');
            value(node.values[index]);
        }
        out_.append("]}");
    }

private:
    void value(const HiveValue& value) {
        if (const auto* string = std::get_if<QString>(&value.data)) {
            out_.append("{\"name\":");
            text(value.name);
            out_.append(",\"string\":");
            text(*string);
        } else if (const auto* dword = std::get_if<quint32>(&value.data)) {
            out_.append("{\"dword\":");
            out_.append(QByteArray::number(*dword));
            out_.append(",\"name\":");
            text(value.name);
        } else {
            out_.append("{\"binary\":\"");
            out_.append(std::get<QByteArray>(value.data).toBase64());
            out_.append("\",\"name\":");
            text(value.name);
        }
        out_.append('}');
    }

    // A JSON string: quotes, backslashes, control characters, halves of pairs alone and an opening byte order mark
    // escaped, everything else as UTF-8.
    void text(const QString& string) {
        static constexpr char hex[] = "0123456789abcdef";
        out_.append('"');
        const QChar* const end = string.constEnd();
        const QChar* at = string.constBegin();
        // A reader drops a byte order mark that opens a text as it stands (Qt's did too): escaped, it stays.
        if (at != end && at->unicode() == 0xFEFF) {
            out_.append("\\ufeff");
            ++at;
        }
        while (at != end) {
            const char16_t unit = at->unicode();
            if (unit >= 0x80) {
                const QChar* runEnd = at;
                while (runEnd != end && runEnd->unicode() >= 0x80) {
                    if (runEnd->isHighSurrogate() && runEnd + 1 != end && runEnd[1].isLowSurrogate())
                        runEnd += 2;
                    else if (runEnd->isSurrogate())
                        break;
                    else
                        ++runEnd;
                }
                if (runEnd != at) {
                    out_.append(QStringView(at, runEnd).toUtf8());
                    at = runEnd;
                    continue;
                }
                // Half of a pair alone has no UTF-8: escaped, as Qt's writer does, it reads back as it was.
                const char escaped[] = {
                    '\\', 'u', hex[unit >> 12], hex[(unit >> 8) & 0xF], hex[(unit >> 4) & 0xF], hex[unit & 0xF]};
                out_.append(escaped, sizeof escaped);
                ++at;
                continue;
            }
            ++at;
            const char c = char(unit);
            switch (c) {
            case '"':
                out_.append("\\\"");
                break;
            case '\\':
                out_.append("\\\\");
                break;
            case '\b':
                out_.append("\\b");
                break;
            case '\f':
                out_.append("\\f");
                break;
            case '\n':
                out_.append("\\n");
                break;
            case '\r':
                out_.append("\\r");
                break;
            case '\t':
                out_.append("\\t");
                break;
            default:
                if (unit < 0x20) {
                    const char escaped[] = {'\\', 'u', '0', '0', hex[unit >> 4], hex[unit & 0xF]};
                    out_.append(escaped, sizeof escaped);
                } else {
                    out_.append(c);
                }
            }
        }
        out_.append('"');
    }

    QByteArray& out_;
};

} // namespace

QByteArray hiveDocument(const HiveNode& root) {
    // Compact: indenting a long host list made the file six times as large and as slow to read.
    QByteArray document;
    DocumentWriter(document).key(root);
    return document;
}

} // namespace platform::registry
