/*
 * Answers a host's automation calls on the video-client form and sends the form's signals out as
 * numbered events. A call enters through invoke(), which looks up the number and kind in one
 * shared table; the entry found there converts the arguments, works on the form or on the Stored
 * properties, and reports by return code or by exception. Events go the other way, from a Qt
 * signal through a bound lambda to Events_. The window can go before this object does, and a sink
 * can drop the last reference in the middle of a call, so access to the form goes through Form()
 * and entry points hold a reference to themselves.
 */
#include "camlet/automation/camletximpl.h"

#include "camlet/automation/camletxdispids.h"
#include "camlet/automation/fontobject.h"

#include <QLabel>
#include <QPalette>

#include <type_traits>

using namespace platform::automation;

namespace {

using D = ICamletXDispIds;
using E = ICamletXEventsDispIds;
using Table = DispatchTable<TCamletXImpl>;
using Member = Table::Member;
using Stored = TCamletXImpl::StoredFormProperties;

// Hosts give and read the recording limit in MiB while the form counts bytes, so both the getter
// and the setter of RecordFileMaxSize convert with this.
constexpr int32_t BytesPerMiB = 1048576;
// The limit is held as a signed 32-bit count of bytes, which cannot hold 2048 MiB.
constexpr int32_t RecordFileMaxSizeLimitMiB = 2048;

// The overload is picked by the static type a reader returns, which decides the type the host
// sees. A reader of some other integer type, such as a 64-bit one, would be ambiguous between bool
// and int32_t, hence the int32_t(...) casts in the table.
Variant ToVariant(bool value) {
    return Variant::fromBool(value);
}
Variant ToVariant(int32_t value) {
    return Variant::fromInt32(value);
}
Variant ToVariant(const QString& value) {
    return Variant::fromString(value);
}

// read(impl) gives a bool, an int32_t or a QString.
template <class Read> Member Get(const char* name, DispId id, Read read) {
    // The 0 is the argument count: a property read takes none. If read throws, as Form() does once
    // the window is gone, result is left unset.
    return {QString::fromLatin1(name), id, InvokeKind::PropertyGet, 0,
            [read](TCamletXImpl& impl, Arguments&, Variant& result) {
                result = ToVariant(read(impl));
                return S_OK;
            }};
}

// write(impl, arguments) returns S_OK, or S_FALSE for a refused value.
template <class Write> Member Put(const char* name, DispId id, Write write, InvokeKind kind = InvokeKind::PropertyPut) {
    // A put takes exactly one argument, the new value, so writers find it at index 0. The kind is
    // a parameter because Font is registered a second time for puts by reference.
    return {QString::fromLatin1(name), id, kind, 1,
            [write](TCamletXImpl& impl, Arguments& arguments, Variant&) -> HResult { return write(impl, arguments); }};
}

// call(impl, arguments, result) returns S_OK or S_FALSE.
template <class Call> Member Method(const char* name, DispId id, int arity, Call call) {
    // Arity is the number of arguments the member is declared with, and it has to match the
    // highest index that call reads: Connect reads 0 and 1, so it is declared with 2.
    return {QString::fromLatin1(name), id, InvokeKind::Method, arity,
            [call](TCamletXImpl& impl, Arguments& arguments, Variant& result) -> HResult {
                return call(impl, arguments, result);
            }};
}

// The field is named by a pointer to member, so one template serves all the stored properties.
// Reading one does not touch the form, so it works even after the window has been destroyed.
template <class T> Member GetStored(const char* name, DispId id, T Stored::*field) {
    return Get(name, id, [field](TCamletXImpl& impl) { return T(impl.Stored.*field); });
}

// Only the value is recorded: nothing here applies it to the form. The host reads back what it
// put.
template <class T> Member PutStored(const char* name, DispId id, T Stored::*field) {
    return Put(name, id, [field](TCamletXImpl& impl, Arguments& value) {
        // The branch has to be chosen at compile time, because assigning a string to a bool or
        // int32_t field would not compile. Any T other than those two is read as a string.
        if constexpr (std::is_same_v<T, bool>)
            impl.Stored.*field = value.boolean(0);
        else if constexpr (std::is_same_v<T, int32_t>)
            impl.Stored.*field = value.int32(0);
        else
            impl.Stored.*field = value.string(0);
        return S_OK;
    });
}

// OLE colours are 0x00BBGGRR; a set top bit names a system colour instead.
int32_t ToOleColor(const QColor& color) {
    // Red goes in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023, or
    // 0x0080FF. The alpha is dropped and the result is at most 0x00FFFFFF, so it is never negative
    // and cannot be mistaken for a system colour.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// Takes either kind of OLE colour. Form() is called first, so a destroyed window refuses even a
// system colour, which would not need the palette.
void PutColor(TCamletXImpl& impl, int32_t oleColor) {
    TCamletX& form = impl.Form();
    // The top bit of a signed 32-bit number is its sign, so a system colour is simply a negative
    // one. It is kept as a number for the getter to return, and the palette stays as it was.
    if (oleColor < 0) {
        impl.Stored.SystemColor = oleColor;
        return;
    }
    // A copy is changed and set again, which keeps the other palette roles as they are.
    QPalette palette = form.palette();
    // The reverse of ToOleColor: 33023 gives red 33023 & 0xFF = 255, green (33023 >> 8) & 0xFF =
    // 128 and blue 0. Bits 24 to 30 are masked away, so they do not come back when Color is read.
    palette.setColor(QPalette::Window, QColor(oleColor & 0xFF, (oleColor >> 8) & 0xFF, (oleColor >> 16) & 0xFF));
    form.setPalette(palette);
    // Without this the getter would go on returning an earlier system colour instead of the
    // palette's new one.
    impl.Stored.SystemColor = 0;
}

// A font put by value or by reference: the form takes the given font's look.
HResult PutFont(TCamletXImpl& impl, Arguments& value) {
    // The host may hand over any dispatch object, not only a FontObject, so its look is read
    // through ReadFont. A null object is refused before anything is changed.
    const std::shared_ptr<DispatchObject> source = value.dispatch(0);
    if (!source)
        throw DispatchException(QStringLiteral("Font needs a font object"));
    const std::shared_ptr<FontObject> font = impl.Font();
    // Only the look is taken over; the host's object is not kept. Font_ stays the same object, so
    // a reference the host got from an earlier read of Font is still the control's font.
    font->SetFont(FontObject::ReadFont(*source, font->Font()));
    return S_OK;
}

// A connect that failed fails the member with the failure's message.
HResult ConnectResult(const std::optional<QString>& failure) {
    // Presence of the optional is what counts, not its text: an empty message would still be a
    // failure.
    if (failure)
        throw DispatchException(*failure);
    return S_OK;
}

// A voice link that connected without all its sound tells the host what it goes without.
HResult VoiceConnectResult(const TVoiceConnectResult& result) {
    // The shortfall is raised only when the link itself stands. With both Failure and Lacking set,
    // the failure wins and goes through ConnectResult; with neither set the member returns S_OK.
    if (result.Lacking && !result.Failure)
        throw DispatchShortfall(*result.Lacking);
    return ConnectResult(result.Failure);
}

const Table& CamletXTable() {
    // Built once, on the first call, and shared by all controls. That works because the entries
    // hold no instance: the control is passed in as impl on each call.
    static const Table table(
        QStringLiteral("ICamletX"), QString::fromLatin1(CamletXProgId),
        {
            // Standard properties of the form.
            Get("Visible", D::Visible, [](TCamletXImpl& impl) { return !impl.Form().isHidden(); }),
            Put("Visible", D::Visible,
                [](TCamletXImpl& impl, Arguments& value) {
                    // The getter asks isHidden(), which tells whether the form itself is hidden.
                    // isVisible() would also turn false when a parent window is not shown, and the
                    // host would not read back what it put.
                    impl.Form().setVisible(value.boolean(0));
                    return S_OK;
                }),
            GetStored("AutoScroll", D::AutoScroll, &Stored::AutoScroll),
            PutStored("AutoScroll", D::AutoScroll, &Stored::AutoScroll),
            GetStored("AutoSize", D::AutoSize, &Stored::AutoSize),
            PutStored("AutoSize", D::AutoSize, &Stored::AutoSize),
            GetStored("AxBorderStyle", D::AxBorderStyle, &Stored::AxBorderStyle),
            PutStored("AxBorderStyle", D::AxBorderStyle, &Stored::AxBorderStyle),
            Get("BorderWidth", D::BorderWidth,
                [](TCamletXImpl& impl) { return int32_t(impl.Form().contentsMargins().left()); }),
            Put("BorderWidth", D::BorderWidth,
                [](TCamletXImpl& impl, Arguments& value) {
                    const int32_t width = value.int32(0);
                    // A bad width raises an error with a message, unlike RecordFileMaxSize and
                    // R650CameraIndex, which refuse a bad value quietly with S_FALSE.
                    if (width < 0)
                        throw DispatchException(QStringLiteral("BorderWidth must not be negative"));
                    // All four margins get the same width, which is why the getter can read the
                    // left one alone.
                    impl.Form().setContentsMargins(width, width, width, width);
                    return S_OK;
                }),
            Get("Caption", D::Caption, [](TCamletXImpl& impl) { return impl.Form().windowTitle(); }),
            Put("Caption", D::Caption,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().setWindowTitle(value.string(0));
                    return S_OK;
                }),
            Get("Color", D::Color,
                [](TCamletXImpl& impl) {
                    // Zero can mark "no system colour" because system colours are negative. While
                    // one is set, the form is not asked at all; otherwise the answer is built from
                    // the window colour of the palette.
                    return impl.Stored.SystemColor != 0 ? impl.Stored.SystemColor
                                                        : ToOleColor(impl.Form().palette().color(QPalette::Window));
                }),
            Put("Color", D::Color,
                [](TCamletXImpl& impl, Arguments& value) {
                    PutColor(impl, value.int32(0));
                    return S_OK;
                }),
            {QStringLiteral("Font"), D::Font, InvokeKind::PropertyGet, 0,
             [](TCamletXImpl& impl, Arguments&, Variant& result) {
                 // This entry is written out because ToVariant has no overload for objects. The
                 // first read creates the font object, and later reads return the same one.
                 result = Variant::fromDispatch(impl.Font());
                 return S_OK;
             }},
            Put("Font", D::Font, PutFont),
            Put("Font", D::Font, PutFont, InvokeKind::PropertyPutRef),
            GetStored("KeyPreview", D::KeyPreview, &Stored::KeyPreview),
            PutStored("KeyPreview", D::KeyPreview, &Stored::KeyPreview),
            GetStored("PixelsPerInch", D::PixelsPerInch, &Stored::PixelsPerInch),
            PutStored("PixelsPerInch", D::PixelsPerInch, &Stored::PixelsPerInch),
            GetStored("PrintScale", D::PrintScale, &Stored::PrintScale),
            PutStored("PrintScale", D::PrintScale, &Stored::PrintScale),
            GetStored("Scaled", D::Scaled, &Stored::Scaled),
            PutStored("Scaled", D::Scaled, &Stored::Scaled),
            Get("Active", D::Active, [](TCamletXImpl& impl) { return impl.Form().isActiveWindow(); }),
            Get("DropTarget", D::DropTarget, [](TCamletXImpl& impl) { return impl.Form().acceptDrops(); }),
            Put("DropTarget", D::DropTarget,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().setAcceptDrops(value.boolean(0));
                    return S_OK;
                }),
            GetStored("HelpFile", D::HelpFile, &Stored::HelpFile),
            PutStored("HelpFile", D::HelpFile, &Stored::HelpFile),
            GetStored("DoubleBuffered", D::DoubleBuffered, &Stored::DoubleBuffered),
            PutStored("DoubleBuffered", D::DoubleBuffered, &Stored::DoubleBuffered),
            Get("AlignDisabled", D::AlignDisabled, [](TCamletXImpl&) { return false; }),
            // The form docks no other windows.
            Get("VisibleDockClientCount", D::VisibleDockClientCount, [](TCamletXImpl&) { return int32_t(0); }),
            Get("Enabled", D::Enabled, [](TCamletXImpl& impl) { return impl.Form().isEnabled(); }),
            Put("Enabled", D::Enabled,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().setEnabled(value.boolean(0));
                    return S_OK;
                }),

            // The control's own members.
            Method("Init", D::Init, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       impl.Form().Init();
                       return S_OK;
                   }),
            Method("Uninit", D::Uninit, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       impl.Form().Uninit();
                       return S_OK;
                   }),
            Method("Connect", D::Connect, 2,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       // The host's arguments are the address and the port, in that order. A
                       // failed connect reaches the host as an error with a message, not as
                       // S_FALSE.
                       return ConnectResult(impl.Form().Connect(arguments.string(0), arguments.int32(1)));
                   }),
            Method("Disconnect", D::Disconnect, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       impl.Form().Disconnect();
                       return S_OK;
                   }),
            Method("RecordVideo_Start", D::RecordVideo_Start, 1,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       // S_FALSE is a success code in COM, so a host that checks only for errors
                       // does not notice that the recording was refused.
                       return impl.Form().RecordVideo_Start(arguments.string(0)) ? S_OK : S_FALSE;
                   }),
            Method("RecordVideo_End", D::RecordVideo_End, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       // There are three outcomes. A false return gives S_FALSE, and any text in
                       // failure is then ignored. A true return with text raises that text as an
                       // error, and a true return without text is S_OK.
                       QString failure;
                       if (!impl.Form().RecordVideo_End(&failure)) {
                           return S_FALSE;
                       }
                       if (!failure.isEmpty()) {
                           throw DispatchException(failure);
                       }
                       return S_OK;
                   }),
            Get("ShowCaption", D::ShowCaption, [](TCamletXImpl& impl) { return impl.Form().ShowCaption(); }),
            Put("ShowCaption", D::ShowCaption,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().SetShowCaption(value.boolean(0));
                    return S_OK;
                }),
            Get("RemoteVideoWidth", D::RemoteVideoWidth,
                [](TCamletXImpl& impl) { return impl.Form().RemoteVideoWidth(); }),
            Get("ReceiveFrameCount", D::ReceiveFrameCount,
                [](TCamletXImpl& impl) { return impl.Form().ReceiveFrameCount(); }),
            Get("ReceiveByteCount", D::ReceiveByteCount,
                [](TCamletXImpl& impl) { return impl.Form().ReceiveByteCount(); }),
            Get("ServerIP", D::ServerIP, [](TCamletXImpl& impl) { return impl.Form().ServerIP(); }),
            Put("ServerIP", D::ServerIP,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().SetServerIP(value.string(0));
                    return S_OK;
                }),
            Get("ServerPort", D::ServerPort, [](TCamletXImpl& impl) { return impl.Form().ServerPort(); }),
            Put("ServerPort", D::ServerPort,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().SetServerPort(value.int32(0));
                    return S_OK;
                }),
            Get("ServerActive", D::ServerActive, [](TCamletXImpl& impl) { return impl.Form().ServerActive(); }),
            Put("ServerActive", D::ServerActive,
                [](TCamletXImpl& impl, Arguments& value) {
                    // Assigning this property can raise an error, because switching it reports
                    // through the same optional failure as Connect does.
                    return ConnectResult(impl.Form().SetServerActive(value.boolean(0)));
                }),
            Method("Connect_PW", D::Connect_PW, 3,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       return ConnectResult(
                           impl.Form().Connect_PW(arguments.string(0), arguments.int32(1), arguments.string(2)));
                   }),
            Get("RemoteVideoHeight", D::RemoteVideoHeight,
                [](TCamletXImpl& impl) { return impl.Form().RemoteVideoHeight(); }),
            Method("ConnectAudio", D::ConnectAudio, 2,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       // Goes through VoiceConnectResult rather than ConnectResult, since a voice
                       // link can also come up with part of its sound lacking.
                       return VoiceConnectResult(impl.Form().ConnectAudio(arguments.string(0), arguments.int32(1)));
                   }),
            Method("DisconnectAudio", D::DisconnectAudio, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       impl.Form().DisconnectAudio();
                       return S_OK;
                   }),
            Method("OpenCommand", D::OpenCommand, 2,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       impl.Form().OpenCommand(arguments.int32(0), arguments.int32(1));
                       return S_OK;
                   }),
            Method("CloseCommand", D::CloseCommand, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       impl.Form().CloseCommand();
                       return S_OK;
                   }),
            Method("SendCommand", D::SendCommand, 1,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       // S_OK says only that the form's call returned; the host learns nothing
                       // here about delivery.
                       impl.Form().SendUDPCommand(arguments.string(0));
                       return S_OK;
                   }),
            Method("GetChannelName", D::GetChannelName, 1,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant& result) {
                       // One of the few methods that fill in result; most leave it alone and
                       // answer by code or exception only.
                       result = Variant::fromString(impl.Form().GetChannelName(arguments.int32(0)));
                       return S_OK;
                   }),
            Method("SetChannelName", D::SetChannelName, 2,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       impl.Form().SetChannelName(arguments.int32(0), arguments.string(1));
                       return S_OK;
                   }),
            Get("VideoGood", D::VideoGood, [](TCamletXImpl& impl) { return impl.Form().VideoGood(); }),
            Put("VideoGood", D::VideoGood,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().SetVideoGood(value.boolean(0));
                    return S_OK;
                }),
            Get("RecordFileMaxSize", D::RecordFileMaxSize,
                [](TCamletXImpl& impl) { return impl.Form().RecordFileMaxSize() / BytesPerMiB; }),
            Put("RecordFileMaxSize", D::RecordFileMaxSize,
                [](TCamletXImpl& impl, Arguments& value) {
                    const int32_t mebibytes = value.int32(0);
                    // Taken before the range check, so a destroyed window raises its error even
                    // for a value that would be refused.
                    TCamletX& form = impl.Form();
                    if (mebibytes <= 0 || mebibytes >= RecordFileMaxSizeLimitMiB)
                        return S_FALSE;
                    // The check above has to come first, or the product could overflow. The
                    // largest value let through is 2047, and 2047 * 1048576 = 2146435072 still
                    // fits a signed 32-bit number, whereas 2048 would give 2147483648, one more
                    // than the maximum.
                    form.SetRecordFileMaxSize(mebibytes * BytesPerMiB);
                    return S_OK;
                }),
            Get("Connecting", D::Connecting, [](TCamletXImpl& impl) { return impl.Form().Connecting(); }),
            Method("SetChannelShowCount", D::SetChannelShowCount, 1,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       impl.Form().SetChannelShowCount(arguments.int32(0));
                       return S_OK;
                   }),
            Get("R650CameraIndex", D::R650CameraIndex,
                [](TCamletXImpl& impl) { return impl.Form().R650CameraIndex(); }),
            Put("R650CameraIndex", D::R650CameraIndex,
                [](TCamletXImpl& impl, Arguments& value) {
                    const int32_t index = value.int32(0);
                    TCamletX& form = impl.Form();
                    // Only negative numbers are refused here; no upper bound is checked before the
                    // index goes to the form.
                    if (index < 0)
                        return S_FALSE;
                    form.SetR650CameraIndex(index);
                    return S_OK;
                }),
            Method("Connect_ID", D::Connect_ID, 4,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       // The form takes these in another order than the host gives them: the
                       // host's third argument goes first, then its first, second and fourth.
                       // Arguments 0 to 3 are a number and three strings, so a mix-up among the
                       // strings would still compile.
                       const bool sent = impl.Form().SendResolutionRequest(arguments.string(2), arguments.int32(0),
                                                                           arguments.string(1), arguments.string(3));
                       return sent ? S_OK : S_FALSE;
                   }),
            Get("MouseActive", D::MouseActive, [](TCamletXImpl& impl) { return impl.Form().MouseActive(); }),
            Put("MouseActive", D::MouseActive,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().SetMouseActive(value.boolean(0));
                    return S_OK;
                }),
            Method("SetROIType", D::SetROIType, 1,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       impl.Form().SetROIType(arguments.int32(0));
                       return S_OK;
                   }),
            Method("OpenROI", D::OpenROI, 1,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       impl.Form().OpenROI(arguments.int32(0));
                       return S_OK;
                   }),
            Method("CloseROI", D::CloseROI, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       impl.Form().CloseROI();
                       return S_OK;
                   }),
            Method("UpdateROIMask", D::UpdateROIMask, 2,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       impl.Form().UpdateROIMask(arguments.int32(0), arguments.string(1));
                       return S_OK;
                   }),
            Get("ShowROIMaskIndex", D::ShowROIMaskIndex,
                [](TCamletXImpl& impl) { return impl.Form().ShowROIMaskIndex(); }),
            Put("ShowROIMaskIndex", D::ShowROIMaskIndex,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().SetShowROIMaskIndex(value.int32(0));
                    return S_OK;
                }),
            Method("LoadROIMaskFromFile", D::LoadROIMaskFromFile, 2,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       impl.Form().LoadROIMaskFromFile(arguments.int32(0), arguments.string(1));
                       return S_OK;
                   }),
            Get("AudioConnecting", D::AudioConnecting,
                [](TCamletXImpl& impl) { return impl.Form().AudioConnecting(); }),
            Get("PlaySoundEnabled", D::PlaySoundEnabled,
                [](TCamletXImpl& impl) { return impl.Form().VtAudioClient1.PlaySoundEnabled(); }),
            Put("PlaySoundEnabled", D::PlaySoundEnabled,
                [](TCamletXImpl& impl, Arguments& value) {
                    // This setting lives in the form's audio client, not in the form. It is still
                    // reached through Form(), so the check for a destroyed window applies.
                    impl.Form().VtAudioClient1.SetPlaySoundEnabled(value.boolean(0));
                    return S_OK;
                }),
            Method("ROISelectAll", D::ROISelectAll, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       impl.Form().ROISelectAll();
                       return S_OK;
                   }),
            Method("ConnectAudioEx", D::ConnectAudioEx, 2,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       return VoiceConnectResult(impl.Form().ConnectAudioEx(arguments.string(0), arguments.int32(1)));
                   }),
            Method("DisconnectAudioEx", D::DisconnectAudioEx, 0,
                   [](TCamletXImpl& impl, Arguments&, Variant&) {
                       impl.Form().DisconnectAudioEx();
                       return S_OK;
                   }),
            Method("RecordVideo_Start_MoveDetect", D::RecordVideo_Start_MoveDetect, 4,
                   [](TCamletXImpl& impl, Arguments& arguments, Variant&) {
                       // The three numbers are passed on as the host gave them, without a range
                       // check here. A false return becomes S_FALSE, as with RecordVideo_Start.
                       const bool opened = impl.Form().RecordVideo_Start_MoveDetect(
                           arguments.string(0), arguments.int32(1), arguments.int32(2), arguments.int32(3));
                       return opened ? S_OK : S_FALSE;
                   }),
            Get("VideoTimeOut", D::VideoTimeOut, [](TCamletXImpl& impl) { return impl.Form().VideoTimeOut(); }),
            Put("VideoTimeOut", D::VideoTimeOut,
                [](TCamletXImpl& impl, Arguments& value) {
                    impl.Form().SetVideoTimeOut(value.int32(0));
                    return S_OK;
                }),
            Get("CheckValue", D::CheckValue, [](TCamletXImpl&) { return int32_t(0); }),
        });
    return table;
}

} // namespace

// The form gets no parent widget, so no Qt parent will delete it and the destructor below has to.
// Signals the form emits inside its own constructor come before the binding and reach no sink.
TCamletXImpl::TCamletXImpl(int resolutionServerPort) : Form_(new TCamletX(nullptr, resolutionServerPort)) {
    BindControlEvents();
}

// There are three ways out: the window is already gone and nothing is left to do; the form is idle
// and is deleted at once; or the form is in the middle of its own code and has to outlive this
// object for a while.
TCamletXImpl::~TCamletXImpl() {
    if (!Form_)
        return;
    // Deleting a busy form would destroy it under its own running function, which would then
    // return into a dead object.
    if (!Form_->IsBusy()) {
        // The form raises OnDestroy while it goes, so the sinks must still exist.
        delete Form_.data();
        return;
    }
    // The host let go inside an event that the form's own code raised: the form goes once that code has
    // returned, and tells no one; the sinks hear of it now.
    Events_.raise(ICamletXEventsDispIds::OnDestroy);
    // The bound lambdas hold a bare this. Dropping their context object disconnects them, so the
    // form's later end cannot call into a wrapper that no longer exists, nor raise OnDestroy a
    // second time. It has to come after the raise above and before this destructor ends.
    Binding_.reset();
    Form_->DestroyWhenIdle();
}

// Hands out the same table that invoke() and idOfName() use, so what is described to a host and
// what is run cannot drift apart.
const DispatchTableBase& TCamletXImpl::Interface() {
    return CamletXTable();
}

// Needs only the table, so names can be looked up even after the window has been destroyed.
std::optional<DispId> TCamletXImpl::idOfName(const QString& name) const {
    return CamletXTable().idOfName(name);
}

HResult TCamletXImpl::invoke(DispId id, InvokeKind kind, Arguments& arguments, Variant& result, ErrorInfo& error) {
    // A sink may let go of the last reference during the call; the call finishes on a live object.
    const std::shared_ptr<TCamletXImpl> keepAlive = weak_from_this().lock();
    // Number and kind together pick the entry. Font, for example, has three under one number: a
    // read, a put by value and a put by reference.
    return CamletXTable().invoke(*this, &Notifications_, id, kind, arguments, result, error);
}

// The way table entries reach the window: a call that comes after its end turns into an error for
// the host instead of a null dereference. The reference is meant for use within the call and
// should not be stored.
TCamletX& TCamletXImpl::Form() {
    if (!Form_)
        throw DispatchException(QStringLiteral("the control's window has been destroyed"));
    return *Form_;
}

std::shared_ptr<FontObject> TCamletXImpl::Font() {
    // Called even when Font_ exists already, so that a font object is not handed out for a window
    // that is gone.
    TCamletX& form = Form();
    if (!Font_)
        Font_ = std::make_shared<FontObject>(&form);
    return Font_;
}

void TCamletXImpl::BindControlEvents() {
    // The form emits every signal on the main thread, so the sinks are called
    // right away, in the order the form raises them. A sink may let go of the
    // last reference: the raise finishes on a live object.
    const auto bind = [this](auto signal, DispId id) {
        // Binding_ is the context object of the connection, so the lambda lives no longer than
        // Binding_ does. The id is captured by value because bind's parameter is gone by the time
        // the signal fires.
        QObject::connect(Form_.data(), signal, Binding_.get(), [this, id] {
            // When the destructor deletes the form, OnDestroy arrives here with no reference left
            // to lock, so keepAlive is null. The raise still works, since the destructor's body is
            // running and Events_ has not been destroyed yet.
            const std::shared_ptr<TCamletXImpl> keepAlive = weak_from_this().lock();
            Events_.raise(id);
        });
    };
    // These signals share one lambda because their events carry no arguments. A new event of that
    // sort needs its number in ICamletXEventsDispIds and a line here; without the line its signal
    // reaches no sink.
    bind(&TCamletX::OnActivate, E::OnActivate);
    bind(&TCamletX::OnClick, E::OnClick);
    bind(&TCamletX::OnDblClick, E::OnDblClick);
    bind(&TCamletX::OnDeactivate, E::OnDeactivate);
    bind(&TCamletX::OnDestroy, E::OnDestroy);
    bind(&TCamletX::OnPaint, E::OnPaint);
    bind(&TCamletX::OnLookUp, E::OnLookUp);
    bind(&TCamletX::OnConnecting, E::OnConnecting);
    bind(&TCamletX::OnConnect, E::OnConnect);
    bind(&TCamletX::OnDisconnect, E::OnDisconnect);
    bind(&TCamletX::OnConnectError, E::OnConnectError);
    bind(&TCamletX::OnRecordFileToMax, E::OnRecordFileToMax);
    bind(&TCamletX::OnAutoReConnectOK, E::OnAutoReConnectOK);
    // Bound apart from the others because the key has to travel both ways. The signal passes a
    // reference, so the lambda must run during the emit for the form to see the change.
    QObject::connect(Form_.data(), &TCamletX::OnKeyPress, Binding_.get(), [this](short& Key) {
        const std::shared_ptr<TCamletXImpl> keepAlive = weak_from_this().lock();
        // Kept in a local variable so that the value can be read back once the sinks have run.
        Arguments arguments{Variant::fromInt16Ref(Key)};
        Events_.raise(E::OnKeyPress, arguments);
        // Hands the sinks' answer to the form: if the key was 65 and a sink set it to 0, the form
        // finds 0 in its own variable when the emit returns. With no change, the same number is
        // written back.
        Key = arguments.int16Ref(0);
    });
}
