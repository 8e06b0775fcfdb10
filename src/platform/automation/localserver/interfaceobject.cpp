/*
 * Exposes the public slots of a plain QObject as methods of a D-Bus interface. The same test of
 * which slots are offered serves both the introspection text and the lookup of a call, so what is
 * described is what can be called. A call is matched by name and signature, its arguments are
 * converted to the slot's types, the slot is run through the meta-object system, and its result or
 * exception becomes the reply.
 */
#include "platform/automation/localserver/interfaceobject.h"

#include "platform/automation/localserver/buscontract.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QMetaMethod>
#include <QMetaObject>
#include <QVariant>

#include <exception>
#include <optional>
#include <vector>

namespace platform::automation {

namespace {

// Only the program's own public slots are methods; QObject's deleteLater and
// the like are not.
bool isInterfaceMethod(const QMetaMethod& method) {
    // Method indexes count inherited methods first, so an index at or above QObject's own count
    // belongs to a derived class.
    return method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public &&
           method.methodIndex() >= QObject::staticMetaObject.methodCount();
}

// The bus signature of the slot's arguments, or nothing when one of them has
// no bus form (such a slot is not offered).
std::optional<QString> inputSignature(const QMetaMethod& method) {
    // The single types are joined in order: a slot taking (int, QString) gives \"is\". A slot
    // without parameters gives an empty signature, which is still a value and not nullopt.
    QString signature;
    for (int i = 0; i < method.parameterCount(); ++i) {
        const char* type = QDBusMetaType::typeToSignature(method.parameterMetaType(i));
        if (type == nullptr)
            return std::nullopt;
        signature += QLatin1StringView(type);
    }
    return signature;
}

bool hasResult(const QMetaMethod& method) {
    return method.returnMetaType().id() != QMetaType::Void;
}

bool isOffered(const QMetaMethod& method) {
    // The result is tested for void first, because void has no bus signature and would otherwise
    // rule out slots that return nothing.
    return isInterfaceMethod(method) && inputSignature(method) &&
           (!hasResult(method) || QDBusMetaType::typeToSignature(method.returnMetaType()) != nullptr);
}

// Comparing the whole signature tells overloads of one name apart. It also ensures that a matched
// call carries as many arguments as the slot has parameters, on which call() relies.
std::optional<QMetaMethod> findMethod(const QMetaObject& meta, const QString& name, const QString& signature) {
    for (int i = QObject::staticMetaObject.methodCount(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (isOffered(method) && QLatin1StringView(method.name()) == name && inputSignature(method) == signature)
            return method;
    }
    return std::nullopt;
}

// A basic argument arrives as its own type; a composite one as a
// QDBusArgument that must be taken apart into the slot's type.
std::optional<QVariant> argumentAs(const QVariant& value, QMetaType type) {
    if (value.metaType() == type)
        return value;
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    // Starts as a default-constructed value of the slot's type, giving demarshall storage of the
    // right type to fill.
    QVariant converted(type);
    if (!QDBusMetaType::demarshall(qvariant_cast<QDBusArgument>(value), type, converted.data()))
        return std::nullopt;
    return converted;
}

} // namespace

// Takes ownership of the object, which must not be null. The interface name comes from its \"D-Bus
// Interface\" class info and stays empty when the class declares none.
InterfaceObject::InterfaceObject(std::unique_ptr<QObject> object) : object_(std::move(object)) {
    const QMetaObject* meta = object_->metaObject();
    const int index = meta->indexOfClassInfo("D-Bus Interface");
    if (index >= 0)
        name_ = QString::fromLatin1(meta->classInfo(index).value());
}

QString InterfaceObject::introspection() const {
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(name_);
    const QMetaObject* meta = object_->metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (!isOffered(method))
            continue;
        xml += QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1StringView(method.name()));
        // Holds one entry per parameter, so it can be indexed alongside the parameter types.
        const QList<QByteArray> names = method.parameterNames();
        for (int p = 0; p < method.parameterCount(); ++p)
            xml += QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
                       .arg(QLatin1StringView(names.at(p)),
                            QLatin1StringView(QDBusMetaType::typeToSignature(method.parameterMetaType(p))));
        // A void slot gets no out argument in the description.
        if (hasResult(method))
            xml += QStringLiteral("      <arg type=\"%1\" direction=\"out\"/>\n")
                       .arg(QLatin1StringView(QDBusMetaType::typeToSignature(method.returnMetaType())));
        xml += QStringLiteral("    </method>\n");
    }
    return xml + QStringLiteral("  </interface>\n");
}

QDBusMessage InterfaceObject::call(const QDBusMessage& message) const {
    const std::optional<QMetaMethod> method = findMethod(*object_->metaObject(), message.member(), message.signature());
    if (!method)
        return message.createErrorReply(
            QDBusError::UnknownMethod,
            QStringLiteral("no method %1(%2) in %3").arg(message.member(), message.signature(), name_));

    // Owns the converted values while the slot runs; the pointers gathered below point into them.
    std::vector<QVariant> arguments;
    const QList<QVariant> given = message.arguments();
    for (int i = 0; i < method->parameterCount(); ++i) {
        std::optional<QVariant> argument = argumentAs(given.at(i), method->parameterMetaType(i));
        if (!argument)
            return message.createErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("argument %1 of %2 cannot be read").arg(i).arg(message.member()));
        arguments.push_back(std::move(*argument));
    }

    // Default-constructed in the slot's return type, so that the slot has a place to write its
    // result.
    QVariant result = hasResult(*method) ? QVariant(method->returnMetaType()) : QVariant();
    // A metacall expects the return value's address first, null for void, and then the arguments
    // in order. For a void slot with two parameters the array is null, first, second. The
    // addresses are taken only once the arguments vector is complete, since growing it could move
    // its elements.
    std::vector<void*> slotArguments{hasResult(*method) ? result.data() : nullptr};
    for (QVariant& argument : arguments)
        slotArguments.push_back(argument.data());

    // An exception from the slot must not unwind into the code that delivers the message, so it is
    // answered as a bus error; one not derived from std::exception has no text to pass on.
    try {
        QMetaObject::metacall(object_.get(), QMetaObject::InvokeMetaMethod, method->methodIndex(),
                              slotArguments.data());
    } catch (const std::exception& failure) {
        return message.createErrorReply(QString(bus::failedError), QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        return message.createErrorReply(QString(bus::failedError), QString());
    }
    // A void slot still gets a reply, an empty one, which tells the caller that the call has
    // finished.
    return hasResult(*method) ? message.createReply(result) : message.createReply();
}

} // namespace platform::automation
