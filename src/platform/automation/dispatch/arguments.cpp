/*
 * Reads call arguments as the types a member expects. Each reader asks the Variant for a
 * conversion, and a failed one becomes an ArgumentTypeMismatch with the argument's index, which
 * DispatchTableBase::call catches. Indexes must be in range; call has matched the argument count
 * to the member's arity before the member runs.
 */
#include "platform/automation/dispatch/arguments.h"

namespace platform::automation {

namespace {

template <class T> T valueOrMismatch(const std::optional<T>& value, qsizetype index) {
    if (!value)
        throw ArgumentTypeMismatch{index};
    return *value;
}

} // namespace

std::int32_t Arguments::int32(qsizetype index) const {
    return valueOrMismatch(values_.at(index).toInt32(), index);
}

bool Arguments::boolean(qsizetype index) const {
    return valueOrMismatch(values_.at(index).toBool(), index);
}

double Arguments::float64(qsizetype index) const {
    return valueOrMismatch(values_.at(index).toDouble(), index);
}

QString Arguments::string(qsizetype index) const {
    return valueOrMismatch(values_.at(index).toString(), index);
}

QByteArray Arguments::bytes(qsizetype index) const {
    return valueOrMismatch(values_.at(index).toBytes(), index);
}

std::int16_t Arguments::int16Ref(qsizetype index) const {
    return valueOrMismatch(values_.at(index).int16Ref(), index);
}

std::shared_ptr<DispatchObject> Arguments::dispatch(qsizetype index) const {
    const Variant& value = values_.at(index);
    // The type is tested here because toDispatch's pointer is returned without a further check.
    if (value.type() != Variant::Type::Dispatch && !value.isEmpty())
        throw ArgumentTypeMismatch{index};
    return value.toDispatch();
}

void Arguments::setInt16Ref(qsizetype index, std::int16_t value) {
    // The non-const operator[] detaches the list, so other copies of these Arguments keep their
    // own elements.
    if (!values_[index].setInt16Ref(value))
        throw ArgumentTypeMismatch{index};
}

} // namespace platform::automation
