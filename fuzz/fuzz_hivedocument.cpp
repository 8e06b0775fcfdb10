// A hive document read by the registry's own reader and by the reader the stored hives were written for (Qt's
// JSON document and a strict check of its tree, qtjsonhivereference.h): both must take the same documents and read
// the same keys from them, and the registry's writer must write what Qt's wrote for those keys, byte for byte, in
// a form both read back as the same keys. Any difference aborts, with both sides on standard error.

#include "fuzzsupport.h"
#include "platform/registry/hivedocument.h"
#include "qtjsonhivereference.h"

#include <cstdio>

using platform::registry::HiveNode;

namespace {

[[noreturn]] void differ(const char* what, const QByteArray& ours, const QByteArray& reference) {
    std::fprintf(stderr, "fuzz_hivedocument: %s\n  ours:      %s\n  reference: %s\n", what, ours.constData(),
                 reference.constData());
    std::abort();
}

// What Qt's writer wrote, but with a byte order mark that opens a text escaped, as the registry's writer writes
// it: Qt's parser drops one written as it stands, so that earlier versions lost it at their next read. Only a text
// opens with a quote after a colon (one inside a text is escaped), so nothing else is changed.
QByteArray withOpeningMarksEscaped(QByteArray reference) {
    return reference.replace("\":\"\xEF\xBB\xBF", "\":\"\\ufeff");
}

QByteArray shown(const std::optional<HiveNode>& hive) {
    return hive ? qtjsonhivereference::hiveDocument(*hive) : QByteArrayLiteral("(refused)");
}

// Both readers on document: the same answer, and when taken, the same keys.
std::optional<HiveNode> readBoth(const QByteArray& document, const char* what) {
    QString why;
    std::optional<HiveNode> ours = platform::registry::parseHiveDocument(document, &why);
    const std::optional<HiveNode> reference = qtjsonhivereference::parseHiveDocument(document);
    if (ours != reference)
        differ(what, ours ? shown(ours) : why.toUtf8(), shown(reference));
    if (!ours && why.isEmpty())
        differ("a refusal without a reason", document, shown(reference));
    return ours;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<HiveNode> hive = readBoth(fuzzsupport::bytes(data, size), "read another hive");
    if (!hive)
        return 0;
    const QByteArray written = platform::registry::hiveDocument(*hive);
    const QByteArray reference = qtjsonhivereference::hiveDocument(*hive);
    if (written != withOpeningMarksEscaped(reference))
        differ("wrote another document", written, reference);
    const std::optional<HiveNode> reread = readBoth(written, "read a written hive otherwise");
    if (!reread || *reread != *hive)
        differ("read back another hive than was written", shown(reread), written);
    return 0;
}
