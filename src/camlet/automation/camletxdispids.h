/*
 * Compile-time constants that tie names to numbers for the control's automation side, with no code
 * to run. The dispatch table in camletximpl.cpp takes its member numbers from the first struct,
 * and the signal bindings there take their event numbers from the second. The two structs are
 * separate number spaces, so 1 is Visible in one and OnActivate in the other. A number means
 * something only together with the interface it is used on.
 */
#pragma once

#include "platform/automation/dispatch/dispatchobject.h"

// The automation contract of the video-client control, as hosts see it: the
// class's names and the member numbers of its interface ICamletX and of its
// event interface ICamletXEvents. Hosts drive the control by these numbers
// only, so they never change.

inline constexpr char CamletXProgId[] = "Camlet.CamletX";
// Written in the braced text form that Windows uses for class identifiers, in registry key names
// for instance.
inline constexpr char CamletXClsid[] = "{36CA4B4E-F85A-4CF3-969E-20F1DB4D0F92}";

// A property has one number for reading and writing; the invoke kind tells the two apart. The
// positive numbers run from 1 to 58 without a gap or a repeat.
struct ICamletXDispIds {
    using DispId = platform::automation::DispId;

    // Standard properties of the control's form.
    static constexpr DispId Visible = 1;
    static constexpr DispId AutoScroll = 2;
    static constexpr DispId AutoSize = 3;
    static constexpr DispId AxBorderStyle = 4;
    static constexpr DispId BorderWidth = 5;
    // Negative numbers are the ones OLE reserves for stock properties, so a container can find the
    // caption, colour, font and enabled state without knowing this interface. They stand outside
    // the control's own count, which goes on from AxBorderStyle at 4 and BorderWidth at 5 to
    // KeyPreview at 6.
    static constexpr DispId Caption = -518;
    static constexpr DispId Color = -501;
    static constexpr DispId Font = -512;
    static constexpr DispId KeyPreview = 6;
    static constexpr DispId PixelsPerInch = 7;
    static constexpr DispId PrintScale = 8;
    static constexpr DispId Scaled = 9;
    static constexpr DispId Active = 10;
    static constexpr DispId DropTarget = 11;
    static constexpr DispId HelpFile = 12;
    static constexpr DispId DoubleBuffered = 13;
    static constexpr DispId AlignDisabled = 14;
    static constexpr DispId VisibleDockClientCount = 15;
    static constexpr DispId Enabled = -514;

    // The control's own members.
    static constexpr DispId Init = 16;
    static constexpr DispId Uninit = 17;
    static constexpr DispId Connect = 18;
    static constexpr DispId Disconnect = 19;
    static constexpr DispId RecordVideo_Start = 20;
    static constexpr DispId RecordVideo_End = 21;
    static constexpr DispId ShowCaption = 22;
    static constexpr DispId RemoteVideoWidth = 23;
    // Declaration order is not number order here: 29 follows 23, while 24 and 25 belong to the
    // audio members further down. Look through the whole list before giving out a number.
    static constexpr DispId ReceiveFrameCount = 29;
    static constexpr DispId ReceiveByteCount = 30;
    static constexpr DispId ServerIP = 26;
    static constexpr DispId ServerPort = 27;
    static constexpr DispId ServerActive = 28;
    static constexpr DispId Connect_PW = 31;
    static constexpr DispId RemoteVideoHeight = 32;
    static constexpr DispId ConnectAudio = 24;
    static constexpr DispId DisconnectAudio = 25;
    static constexpr DispId OpenCommand = 33;
    static constexpr DispId CloseCommand = 34;
    static constexpr DispId SendCommand = 35;
    static constexpr DispId GetChannelName = 36;
    static constexpr DispId SetChannelName = 37;
    static constexpr DispId VideoGood = 38;
    static constexpr DispId RecordFileMaxSize = 39;
    static constexpr DispId Connecting = 40;
    static constexpr DispId SetChannelShowCount = 41;
    static constexpr DispId R650CameraIndex = 42;
    static constexpr DispId Connect_ID = 43;
    static constexpr DispId MouseActive = 44;
    static constexpr DispId SetROIType = 45;
    static constexpr DispId OpenROI = 46;
    static constexpr DispId CloseROI = 47;
    static constexpr DispId UpdateROIMask = 48;
    static constexpr DispId ShowROIMaskIndex = 49;
    static constexpr DispId LoadROIMaskFromFile = 50;
    static constexpr DispId AudioConnecting = 51;
    static constexpr DispId PlaySoundEnabled = 52;
    static constexpr DispId ROISelectAll = 53;
    static constexpr DispId ConnectAudioEx = 54;
    static constexpr DispId DisconnectAudioEx = 55;
    static constexpr DispId RecordVideo_Start_MoveDetect = 56;
    static constexpr DispId VideoTimeOut = 57;
    // The highest member number in use.
    static constexpr DispId CheckValue = 58;
};

// Sinks receive these numbers, not the names. The values run from 1 to 16 with 15 unused, and they
// are not in order of declaration.
struct ICamletXEventsDispIds {
    using DispId = platform::automation::DispId;

    static constexpr DispId OnActivate = 1;
    static constexpr DispId OnClick = 2;
    // Raised while the form is made, before any sink can be connected.
    static constexpr DispId OnCreate = 3;
    static constexpr DispId OnDblClick = 5;
    static constexpr DispId OnDestroy = 6;
    static constexpr DispId OnDeactivate = 7;
    // One argument: the key as a 16-bit number by reference; a sink may change it.
    static constexpr DispId OnKeyPress = 11;
    static constexpr DispId OnPaint = 16;
    // The connection events take numbers from between those of the form events, such as 4 between
    // OnCreate and OnDblClick.
    static constexpr DispId OnConnectError = 4;
    static constexpr DispId OnConnecting = 10;
    static constexpr DispId OnDisconnect = 12;
    static constexpr DispId OnConnect = 9;
    static constexpr DispId OnLookUp = 13;
    static constexpr DispId OnRecordFileToMax = 8;
    static constexpr DispId OnAutoReConnectOK = 14;
};
