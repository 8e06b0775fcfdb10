#include "platform/text/codepage936.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <stdexcept>

namespace platform::text {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle openConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // Failure is the value -1, not null, so it must be caught before the handle owns it and passes
    // it to iconv_close.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert between code page 936 and UTF-8");
    return IconvHandle(cd);
}

// Converts input, calling onBadInput for each position that cannot be converted;
// it returns how many input bytes to skip and appends a stand-in to the output.
template <typename OnBadInput>
QByteArray convert(const char* to, const char* from, const QByteArray& input, OnBadInput onBadInput) {
    IconvHandle cd = openConverter(to, from);
    QByteArray output;
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        // E2BIG only means the buffer is full: its content is already appended, and the next round
        // goes on from the advanced in.
        if (result != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        size_t skip = onBadInput(in, inLeft, output);
        in += skip;
        inLeft -= skip;
        // Returns the converter to its initial state, so the bad sequence does not affect what
        // follows.
        iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    }
    return output;
}

size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1;
}

} // namespace

QByteArray toCodePage936(const QString& text) {
    return convert("CP936", "UTF-8", text.toUtf8(), [](const char* in, size_t left, QByteArray& out) {
        out.append('?');
        size_t length = utf8SequenceLength(static_cast<unsigned char>(*in));
        // A four-byte character gives one '?', not four; the cap keeps inLeft from wrapping below
        // zero.
        return length <= left ? length : left;
    });
}

QString fromCodePage936(const QByteArray& bytes) {
    QByteArray utf8 = convert("UTF-8", "CP936", bytes, [](const char*, size_t, QByteArray& out) {
        out.append("\xEF\xBF\xBD");
        return size_t{1};
    });
    return QString::fromUtf8(utf8);
}

} // namespace platform::text
