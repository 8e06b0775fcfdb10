#pragma once

#include "platform/automation/dispatch/variant.h"

#include <QList>

#include <cstdint>
#include <memory>

namespace platform::automation {

// The arguments of one call, in declaration order (first parameter first).
// The typed readers throw ArgumentTypeMismatch when an argument cannot be read
// as the member's parameter type; dispatch answers DISP_E_TYPEMISMATCH then,
// before the member has changed anything it read the arguments for.
class Arguments {
public:
    Arguments() = default;
    Arguments(std::initializer_list<Variant> values) : values_(values) {}
    explicit Arguments(QList<Variant> values) : values_(std::move(values)) {}

    qsizetype size() const { return values_.size(); }
    const Variant& at(qsizetype index) const { return values_.at(index); }
    Variant& operator[](qsizetype index) { return values_[index]; }
    const QList<Variant>& values() const { return values_; }

    std::int32_t int32(qsizetype index) const;
    bool boolean(qsizetype index) const;
    double float64(qsizetype index) const;
    QString string(qsizetype index) const;
    QByteArray bytes(qsizetype index) const;
    std::int16_t int16Ref(qsizetype index) const;
    // An object, or null for an Empty argument (a putref of no object).
    std::shared_ptr<DispatchObject> dispatch(qsizetype index) const;
    void setInt16Ref(qsizetype index, std::int16_t value);

private:
    QList<Variant> values_;
};

struct ArgumentTypeMismatch {
    qsizetype index;
};

} // namespace platform::automation
