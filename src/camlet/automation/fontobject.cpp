/*
 * Presents a widget's font as an automation object and copies the font of any such object into a
 * QFont. One table of rows drives both: Get and Put turn a row into a pair of dispatch members,
 * and ReadFont walks the same rows to query another object by id. Name lookups and invocations go
 * to the table built from those members, whose handlers reach the widget through Font and SetFont.
 * No font is kept here, so a read shows what the widget has at that moment.
 */
#include "camlet/automation/fontobject.h"

#include "platform/automation/dispatch/dispatchtable.h"

#include <QFontInfo>

#include <iterator>

using namespace platform::automation;

namespace {

using Table = DispatchTable<FontObject>;

// One font member: how it reads from a font and how a value changes it.
struct FontMember {
    const char* name;
    DispId id;
    Variant (*read)(const QFont&);
    // Takes the new value from argument 0; when it throws, the font passed in is still unchanged.
    void (*write)(QFont&, const Arguments&);
};

const FontMember FontMembers[] = {
    {"Name", FontObject::NameId, [](const QFont& font) { return Variant::fromString(font.family()); },
     [](QFont& font, const Arguments& value) { font.setFamily(value.string(0)); }},
    {"Size", FontObject::SizeId,
     [](const QFont& font) {
         // A font set in pixels has no point size of its own until it is matched.
         return Variant::fromDouble(font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF());
     },
     [](QFont& font, const Arguments& value) {
         // QFont ignores a size of 0 or below, so without this check such a put would report
         // success and change nothing.
         if (value.float64(0) <= 0)
             throw DispatchException(QStringLiteral("a font size must be above 0"));
         font.setPointSizeF(value.float64(0));
     }},
    {"Bold", FontObject::BoldId, [](const QFont& font) { return Variant::fromBool(font.bold()); },
     [](QFont& font, const Arguments& value) { font.setBold(value.boolean(0)); }},
    {"Italic", FontObject::ItalicId, [](const QFont& font) { return Variant::fromBool(font.italic()); },
     [](QFont& font, const Arguments& value) { font.setItalic(value.boolean(0)); }},
    {"Underline", FontObject::UnderlineId, [](const QFont& font) { return Variant::fromBool(font.underline()); },
     [](QFont& font, const Arguments& value) { font.setUnderline(value.boolean(0)); }},
    {"Strikethrough", FontObject::StrikethroughId,
     [](const QFont& font) { return Variant::fromBool(font.strikeOut()); },
     [](QFont& font, const Arguments& value) { font.setStrikeOut(value.boolean(0)); }},
    {"Weight", FontObject::WeightId, [](const QFont& font) { return Variant::fromInt32(font.weight()); },
     [](QFont& font, const Arguments& value) {
         // Checked before the cast, which would let any number through: 1 and 1000 pass, 0 and
         // 1001 are refused.
         const std::int32_t weight = value.int32(0);
         if (weight < 1 || weight > 1000)
             throw DispatchException(QStringLiteral("a font weight lies between 1 and 1000"));
         font.setWeight(static_cast<QFont::Weight>(weight));
     }},
};

// FontTable picks its rows by index, while ReadFont loops over them all. An eighth row would be
// copied but not offered to callers, so the build stops until both agree.
static_assert(std::size(FontMembers) == 7, "the font table below names every member");

// The handler keeps a reference to the row, so rows must outlive the table; those of FontMembers
// have static storage.
Table::Member Get(const FontMember& member) {
    return {QString::fromLatin1(member.name), member.id, InvokeKind::PropertyGet, 0,
            [&member](FontObject& object, Arguments&, Variant& result) {
                result = member.read(object.Font());
                return S_OK;
            }};
}

Table::Member Put(const FontMember& member) {
    return {QString::fromLatin1(member.name), member.id, InvokeKind::PropertyPut, 1,
            [&member](FontObject& object, Arguments& arguments, Variant&) {
                // Changing a copy keeps the other attributes, and a writer that throws leaves the
                // widget untouched.
                QFont font = object.Font();
                member.write(font, arguments);
                object.SetFont(font);
                return S_OK;
            }};
}

// Built on the first call and shared by all font objects, which is why invoke passes the object
// along.
const Table& FontTable() {
    static const Table table(QStringLiteral("IFontDisp"), QStringLiteral("Camlet.CamletX"),
                             {Get(FontMembers[0]), Put(FontMembers[0]), Get(FontMembers[1]), Put(FontMembers[1]),
                              Get(FontMembers[2]), Put(FontMembers[2]), Get(FontMembers[3]), Put(FontMembers[3]),
                              Get(FontMembers[4]), Put(FontMembers[4]), Get(FontMembers[5]), Put(FontMembers[5]),
                              Get(FontMembers[6]), Put(FontMembers[6])});
    return table;
}

} // namespace

QFont FontObject::Font() const {
    return widget_ ? widget_->font() : QFont();
}

void FontObject::SetFont(const QFont& font) {
    // A put gets here last, so with the widget gone a size of 0 still fails with the size message.
    if (!widget_)
        throw DispatchException(QStringLiteral("the font's window has been destroyed"));
    widget_->setFont(font);
}

QFont FontObject::ReadFont(DispatchObject& source, QFont font) {
    for (const FontMember& member : FontMembers) {
        Arguments none;
        Variant value;
        ErrorInfo error;
        // Any result but S_OK ends the copy, S_FALSE included; the caller's own font is
        // unaffected, as it was passed by value.
        if (source.invoke(member.id, InvokeKind::PropertyGet, none, value, error) != S_OK)
            throw DispatchException(QStringLiteral("the font's %1 cannot be read").arg(member.name));
        // The value read becomes argument 0, so a copied font meets the same range checks as a
        // put.
        Arguments arguments{value};
        try {
            member.write(font, arguments);
        } catch (const ArgumentTypeMismatch&) {
            throw DispatchException(QStringLiteral("the font's %1 has the wrong type").arg(member.name));
        }
    }
    return font;
}

std::optional<DispId> FontObject::idOfName(const QString& name) const {
    return FontTable().idOfName(name);
}

HResult FontObject::invoke(DispId id, InvokeKind kind, Arguments& arguments, Variant& result, ErrorInfo& error) {
    return FontTable().invoke(*this, nullptr, id, kind, arguments, result, error);
}
