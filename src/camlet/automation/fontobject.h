#pragma once

#include "platform/automation/dispatch/dispatchobject.h"

#include <QPointer>
#include <QWidget>

// The font object of a control's Font property: a live view of one widget's
// font through the standard font members (Name, Size in points, Bold, Italic,
// Underline, Strikethrough, Weight 100 to 900 with 400 normal and 700 bold).
// A put changes the widget's font at once. Once the widget is gone the reads
// give the default font and the puts fail.
// Main thread only, like the widget.
class FontObject : public platform::automation::DispatchObject {
public:
    using DispId = platform::automation::DispId;
    static constexpr DispId NameId = 0;
    static constexpr DispId SizeId = 2;
    static constexpr DispId BoldId = 3;
    static constexpr DispId ItalicId = 4;
    static constexpr DispId UnderlineId = 5;
    static constexpr DispId StrikethroughId = 6;
    static constexpr DispId WeightId = 7;

    explicit FontObject(QWidget* widget) : widget_(widget) {}

    // The font the object shows, and a change of it.
    QFont Font() const;
    void SetFont(const QFont& font);

    // Copies every standard member of another font object, of this kind or any
    // other, into `font`; throws DispatchException when one cannot be read.
    static QFont ReadFont(platform::automation::DispatchObject& source, QFont font);

    std::optional<DispId> idOfName(const QString& name) const override;
    platform::automation::HResult invoke(DispId id, platform::automation::InvokeKind kind,
                                         platform::automation::Arguments& arguments,
                                         platform::automation::Variant& result,
                                         platform::automation::ErrorInfo& error) override;

private:
    QPointer<QWidget> widget_;
};
