#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::automation {

class DispatchObject;

// One value crossing the automation boundary: an argument, a property value or
// a result. The readers coerce only where no information is lost or where hosts
// rely on it; everything else reads as std::nullopt, which dispatch turns into
// DISP_E_TYPEMISMATCH.
//
// Booleans are automation booleans: a 16-bit number, any non-zero value true.
// A boolean made from a C++ bool holds 1 for true, the value the system's
// servers return on every boolean read. A 32-bit integer read as a boolean is
// tested on its low 16 bits, since hosts pass automation booleans widened.
//
// Int16Ref is an in-out argument (a key code a sink may change): the sink
// writes through setInt16Ref() and the caller reads the argument back after
// the call.
//
// Dispatch holds an object (a font object of a control's Font property): a
// get returns it, a putref hands it over; equality is identity.
class Variant {
public:
    enum class Type { Empty, Int32, Bool, Double, String, Bytes, Int16Ref, Dispatch };

    Variant() = default;

    static Variant fromInt32(std::int32_t value);
    static Variant fromBool(bool value);
    // An automation boolean as a host passed it (-1, 1 or any other number).
    static Variant fromAutomationBool(std::int16_t raw);
    static Variant fromDouble(double value);
    static Variant fromString(const QString& value);
    static Variant fromBytes(const QByteArray& value);
    static Variant fromInt16Ref(std::int16_t value);
    // A null object makes an Empty variant.
    static Variant fromDispatch(std::shared_ptr<DispatchObject> object);

    Type type() const { return type_; }
    bool isEmpty() const { return type() == Type::Empty; }

    // Int32, Bool (its raw number), Int16Ref, and a Double that is a whole
    // number inside the 32-bit range.
    std::optional<std::int32_t> toInt32() const;
    // Bool, Int16Ref, and Int32 on its low 16 bits.
    std::optional<bool> toBool() const;
    // Double, Int32, Int16Ref.
    std::optional<double> toDouble() const;
    std::optional<QString> toString() const;
    std::optional<QByteArray> toBytes() const;
    std::optional<std::int16_t> int16Ref() const;
    std::shared_ptr<DispatchObject> toDispatch() const;

    // Writes the referenced value; false (and nothing written) unless the
    // variant is an Int16Ref.
    bool setInt16Ref(std::int16_t value);

    bool operator==(const Variant& other) const = default;

private:
    Variant(Type type, std::int32_t integer) : type_(type), integer_(integer) {}

    // One field per kind of payload rather than a std::variant: the fields a
    // type does not use stay at their defaults, so equality needs no cases.
    Type type_ = Type::Empty;
    std::int32_t integer_ = 0; // Int32, Bool (the raw 16-bit number), Int16Ref
    double real_ = 0;
    QString text_;
    QByteArray bytes_;
    std::shared_ptr<DispatchObject> object_;
};

} // namespace platform::automation
