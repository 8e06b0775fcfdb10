/*
 * Builds tagged values and reads them back under strict conversion rules. A factory sets the type
 * and fills the one payload field which that type uses; a reader tests the type first and gives
 * std::nullopt where it has no conversion. Integers, booleans and in-out arguments share one
 * 32-bit field, which is why several readers accept more than one type.
 */
#include "platform/automation/dispatch/variant.h"

#include <cmath>
#include <limits>

namespace platform::automation {

Variant Variant::fromInt32(std::int32_t value) {
    return Variant(Type::Int32, value);
}

Variant Variant::fromBool(bool value) {
    return Variant(Type::Bool, value ? 1 : 0);
}

// Keeps the number as passed: -1 stays -1 and so compares unequal to the 1 held by fromBool(true),
// though both read as true.
Variant Variant::fromAutomationBool(std::int16_t raw) {
    return Variant(Type::Bool, raw);
}

Variant Variant::fromDouble(double value) {
    Variant variant(Type::Double, 0);
    variant.real_ = value;
    return variant;
}

Variant Variant::fromString(const QString& value) {
    Variant variant(Type::String, 0);
    variant.text_ = value;
    return variant;
}

Variant Variant::fromBytes(const QByteArray& value) {
    Variant variant(Type::Bytes, 0);
    variant.bytes_ = value;
    return variant;
}

Variant Variant::fromInt16Ref(std::int16_t value) {
    return Variant(Type::Int16Ref, value);
}

Variant Variant::fromDispatch(std::shared_ptr<DispatchObject> object) {
    if (!object)
        return {};
    Variant variant(Type::Dispatch, 0);
    variant.object_ = std::move(object);
    return variant;
}

std::optional<std::int32_t> Variant::toInt32() const {
    switch (type_) {
    case Type::Int32:
    case Type::Bool:
    case Type::Int16Ref:
        return integer_;
    // 3.0 gives 3 and 3.5 gives nothing. NaN never equals its own truncation and infinity fails
    // the range test, so both read as nullopt.
    case Type::Double:
        // Scripting hosts pass every number as a double; a fraction or a value
        // outside the range is a mismatch rather than a silent truncation.
        if (std::trunc(real_) == real_ && real_ >= std::numeric_limits<std::int32_t>::min() &&
            real_ <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(real_);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<bool> Variant::toBool() const {
    switch (type_) {
    case Type::Bool:
    case Type::Int16Ref:
    case Type::Int32:
        // 65536 is 0x10000, whose low 16 bits are zero, so it reads as false; -1 leaves 0xFFFF and
        // reads as true.
        return (static_cast<std::uint32_t>(integer_) & 0xFFFFu) != 0;
    default:
        return std::nullopt;
    }
}

std::optional<double> Variant::toDouble() const {
    switch (type_) {
    case Type::Double:
        return real_;
    case Type::Int32:
    case Type::Int16Ref:
        return integer_;
    default:
        return std::nullopt;
    }
}

std::optional<QString> Variant::toString() const {
    if (type_ != Type::String)
        return std::nullopt;
    return text_;
}

std::optional<QByteArray> Variant::toBytes() const {
    if (type_ != Type::Bytes)
        return std::nullopt;
    return bytes_;
}

std::optional<std::int16_t> Variant::int16Ref() const {
    if (type_ != Type::Int16Ref)
        return std::nullopt;
    // The narrowing loses nothing, since fromInt16Ref and setInt16Ref store only 16-bit values
    // under this type.
    return static_cast<std::int16_t>(integer_);
}

std::shared_ptr<DispatchObject> Variant::toDispatch() const {
    // Needs no type test: only fromDispatch fills this field, so the other types give a null
    // pointer.
    return object_;
}

bool Variant::setInt16Ref(std::int16_t value) {
    if (type_ != Type::Int16Ref)
        return false;
    integer_ = value;
    return true;
}

} // namespace platform::automation
