// vtclient: creates one object of a local automation server and calls members
// of its default interface by name, in order, within this one process (only
// the creator of an object may call it).
//
//   vtclient [--progid ID] [--hold] [call] MEMBER [ARG...] [-- MEMBER [ARG...]]...
//   vtclient [--progid ID] create      members read from standard input, one a line
//
// Arguments take the types the member declares (int32 or text). Each answer
// is printed as "MEMBER = RESULT". --hold keeps the object until standard input
// ends, so a window can be looked at before the release ends its process.
// Exit status: 0 when every member answered 0, 1 when one answered otherwise,
// 2 when the object could not be made or a call failed or was malformed.

#include "platform/automation/localserver/buscontract.h"
#include "platform/automation/localserver/remoteobject.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamReader>

#include <cstdio>
#include <optional>

using platform::automation::RemoteObject;

namespace {

constexpr int TimeoutMs = 30000;
constexpr int Usage = 2;

struct Interface {
    QString name;
    // The D-Bus type of each in-argument of each method.
    QMap<QString, QStringList> argumentTypes;
};

void print(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

void fail(const QString& line) {
    std::fprintf(stderr, "vtclient: %s\n", qPrintable(line));
}

// The object's default interface as its introspection data describes it.
std::optional<Interface> describeDefaultInterface(const RemoteObject& object) {
    const QDBusMessage reply =
        object.call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {}, TimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QXmlStreamReader xml(reply.arguments().constFirst().toString());
    Interface found;
    QString interface;
    QString method;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"interface") {
            interface = attributes.value(QLatin1StringView("name")).toString();
        } else if (xml.name() == u"method" && !interface.startsWith(u"org.freedesktop.") &&
                   interface != platform::automation::bus::objectInterface) {
            found.name = interface;
            method = attributes.value(QLatin1StringView("name")).toString();
            found.argumentTypes[method];
        } else if (xml.name() == u"arg" && interface == found.name &&
                   attributes.value(QLatin1StringView("direction")) != u"out") {
            found.argumentTypes[method] << attributes.value(QLatin1StringView("type")).toString();
        }
    }
    if (xml.hasError() || found.name.isEmpty())
        return std::nullopt;
    return found;
}

// The arguments typed as the member declares them; nullopt with *error set.
std::optional<QVariantList> typedArguments(const QStringList& types, const QStringList& texts, QString* error) {
    if (types.size() != texts.size()) {
        *error = QStringLiteral("takes %1 argument(s), %2 given").arg(types.size()).arg(texts.size());
        return std::nullopt;
    }
    QVariantList arguments;
    for (qsizetype index = 0; index < types.size(); ++index) {
        if (types[index] == u"s") {
            arguments << texts[index];
            continue;
        }
        bool isNumber = false;
        // Accepts 0x10000 and -1 as well as plain decimals.
        const int value = texts[index].toInt(&isNumber, 0);
        if (types[index] != u"i" || !isNumber) {
            *error = QStringLiteral("argument %1 \"%2\" is not a %3").arg(index + 1).arg(texts[index], types[index]);
            return std::nullopt;
        }
        arguments << value;
    }
    return arguments;
}

// Calls one member; its result, or nullopt after reporting why it failed.
std::optional<int> callMember(const RemoteObject& object, const Interface& interface, const QStringList& words) {
    const QString& member = words.constFirst();
    const auto types = interface.argumentTypes.constFind(member);
    if (types == interface.argumentTypes.constEnd()) {
        fail(QStringLiteral("%1 has no member %2").arg(interface.name, member));
        return std::nullopt;
    }
    QString error;
    const std::optional<QVariantList> arguments = typedArguments(*types, words.mid(1), &error);
    if (!arguments) {
        fail(QStringLiteral("%1: %2").arg(member, error));
        return std::nullopt;
    }
    const std::optional<int> result = object.callForInt(interface.name, member, *arguments, TimeoutMs, &error);
    if (!result) {
        fail(QStringLiteral("%1 failed: %2").arg(member, error));
        return std::nullopt;
    }
    print(QStringLiteral("%1 = %2").arg(member).arg(*result));
    return result;
}

// Member calls separated by "--".
QList<QStringList> splitCalls(const QStringList& words) {
    QList<QStringList> calls{{}};
    for (const QString& word : words) {
        if (word == u"--")
            calls.append(QStringList());
        else
            calls.last().append(word);
    }
    calls.removeIf([](const QStringList& call) { return call.isEmpty(); });
    return calls;
}

int worstOf(int status, const std::optional<int>& result) {
    return std::max(status, !result ? Usage : (*result == 0 ? 0 : 1));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList words = application.arguments().mid(1);
    QString progId = QStringLiteral("Unilet.VtOrvaneClient");
    bool hold = false;
    while (!words.isEmpty() && words.constFirst().startsWith(u"--") && words.constFirst() != u"--") {
        const QString option = words.takeFirst();
        if (option == u"--progid" && !words.isEmpty()) {
            progId = words.takeFirst();
        } else if (option == u"--hold") {
            hold = true;
        } else {
            fail(QStringLiteral("unknown option %1").arg(option));
            return Usage;
        }
    }
    const bool fromInput = words == QStringList{QStringLiteral("create")};
    if (!words.isEmpty() && (words.constFirst() == u"call" || fromInput))
        words.removeFirst();
    const QList<QStringList> calls = splitCalls(words);
    if (calls.isEmpty() && !fromInput) {
        fail(QStringLiteral("usage: vtclient [--progid ID] [--hold] [call] MEMBER [ARG...] [-- MEMBER [ARG...]]... "
                            "| vtclient [--progid ID] create"));
        return Usage;
    }

    QString error;
    const std::optional<RemoteObject> object = RemoteObject::create(progId, TimeoutMs, &error);
    if (!object) {
        fail(QStringLiteral("cannot create %1: %2").arg(progId, error));
        return Usage;
    }
    print(QStringLiteral("created %1 %2").arg(object->service(), object->path()));
    const std::optional<Interface> interface = describeDefaultInterface(*object);
    int status = interface ? 0 : Usage;
    if (!interface)
        fail(QStringLiteral("the object describes no interface"));

    QTextStream input(stdin);
    if (interface && fromInput) {
        QString line;
        while (input.readLineInto(&line))
            if (const QStringList call = line.split(u' ', Qt::SkipEmptyParts); !call.isEmpty())
                status = worstOf(status, callMember(*object, *interface, call));
    } else if (interface) {
        for (const QStringList& call : calls) {
            const std::optional<int> result = callMember(*object, *interface, call);
            status = worstOf(status, result);
            if (!result)
                break;
        }
        if (hold)
            while (!input.atEnd())
                input.readLine();
    }
    if (!object->release(TimeoutMs, &error)) {
        fail(QStringLiteral("release failed: %1").arg(error));
        status = Usage;
    }
    return status;
}
