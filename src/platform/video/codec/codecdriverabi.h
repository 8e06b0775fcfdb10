#pragma once

// The C entry-point table between the platform layer and a video codec driver library. A driver exports one
// function, halvorixCodecDriver, returning a table that lives as long as the library is loaded. The table
// works in plain C types so that a driver needs nothing of Qt and may be built apart from the suite.
//
// Pictures are 24-bit, blue-green-red, rows stored bottom-up with no bytes between rows: width x height x 3
// bytes. decodePicture also delivers 32-bit top-down pictures, the form a display paints, and the decoded luma.
// An instance serves one picture size in both directions.
//
// Threads: open and close may be called from any thread; the members taking an instance are called by one
// thread at a time per instance (distinct instances may work at once). Nothing blocks but the coding itself.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HALVORIX_CODEC_DRIVER_VERSION 2u
#define HALVORIX_CODEC_DRIVER_ENTRY "halvorixCodecDriver"

// compress flag: code this picture as a key frame.
#define HALVORIX_CODEC_KEYFRAME 0x00000001u
// decompress flag: the caller is late; the driver may take short cuts but still delivers the picture.
#define HALVORIX_CODEC_HURRYUP 0x80000000u

// Results of the members below.
#define HALVORIX_CODEC_OK 0
#define HALVORIX_CODEC_BAD_ARGUMENT (-1)
#define HALVORIX_CODEC_TOO_SMALL (-2)
#define HALVORIX_CODEC_FAILED (-3)

// Forms of the picture decodePicture writes.
// Nothing: the frame is decoded (and its luma delivered) without a picture.
#define HALVORIX_CODEC_PICTURE_NONE 0u
// 24 bits a pixel, blue, green, red, rows bottom-up without gaps: the pictures of compress and decompress.
#define HALVORIX_CODEC_PICTURE_BGR24_BOTTOM_UP 1u
// 32 bits a pixel, blue, green, red, then 0xff; rows top-down, pitch bytes apart.
#define HALVORIX_CODEC_PICTURE_BGRA32_TOP_DOWN 2u

// The pitch of 32-bit top-down rows (in bytes) that lets decodePicture convert straight into them, however wide:
// room for the pixels rounded up to the conversion's block of 16 pixels, and one more block.
#define HALVORIX_CODEC_DIRECT_PITCH(width) ((((width) + 15) / 16 + 1) * 16 * 4)

typedef struct HalvorixCodecInstance HalvorixCodecInstance;

// What decodePicture is asked for and what it tells.
typedef struct HalvorixCodecPicture {
    // In: the form of the picture and where it goes. For BGRA32_TOP_DOWN, pitch is the distance in bytes from one
    // row to the next (at least width x 4) and capacity covers height rows of it; for BGR24_BOTTOM_UP, capacity
    // covers width x height x 3 bytes. The driver writes the picture's pixels and nothing else (not the bytes
    // between one row's end and the next row), except that with a pitch of HALVORIX_CODEC_DIRECT_PITCH(width) or
    // more and a capacity of height whole rows it may write anywhere in them, which spares it a copy.
    uint32_t format;
    uint8_t* pixels;
    int32_t pitch;
    uint32_t capacity;
    // Out: the decoded picture's luma (8 bits a pixel, BT.601 studio range 16 to 235), width x height, rows
    // top-down lumaPitch bytes apart. It stays valid until the instance's next decode or its close.
    const uint8_t* luma;
    int32_t lumaPitch;
} HalvorixCodecPicture;

typedef struct HalvorixCodecDriver {
    uint32_t version;        // HALVORIX_CODEC_DRIVER_VERSION
    const char* fourcc;      // the handler the driver serves, upper case ("MP42")
    const char* description; // shown to the operator as the codec's name

    // An instance for pictures of width x height, or null when the driver refuses the size.
    HalvorixCodecInstance* (*open)(int32_t width, int32_t height);
    void (*close)(HalvorixCodecInstance* instance);

    // Writes the compressed side's format (a 40-byte bitmap header, little-endian, followed by any bytes the
    // codec needs) into format; returns its size, or HALVORIX_CODEC_TOO_SMALL when capacity is less.
    int32_t (*compressedFormat)(HalvorixCodecInstance* instance, uint8_t* format, uint32_t capacity);

    // The largest frame compress may produce for the instance's size.
    uint32_t (*maxCompressedSize)(HalvorixCodecInstance* instance);

    // Codes one picture of exactly width x height x 3 bytes into data; writes at most capacity bytes and
    // nothing when it fails. The frame is complete when the call returns: a driver keeps no frames back.
    int32_t (*compress)(HalvorixCodecInstance* instance, const uint8_t* picture, uint32_t pictureSize, uint8_t* data,
                        uint32_t capacity, uint32_t flags, int32_t frameNumber, uint32_t* dataSize, uint32_t* keyFrame);

    // Decodes one frame of dataSize bytes into picture (capacity at least width x height x 3). The picture is
    // written only when the whole frame decoded; a frame the driver cannot decode leaves it untouched.
    int32_t (*decompress)(HalvorixCodecInstance* instance, const uint8_t* data, uint32_t dataSize, uint8_t* picture,
                          uint32_t capacity, uint32_t flags);

    // Decodes one frame of dataSize bytes as decompress does, into the form picture->format asks for, and tells
    // where the decoded luma lies. A frame the driver cannot decode writes nothing and tells no luma.
    int32_t (*decodePicture)(HalvorixCodecInstance* instance, const uint8_t* data, uint32_t dataSize, uint32_t flags,
                             HalvorixCodecPicture* picture);
} HalvorixCodecDriver;

typedef const HalvorixCodecDriver* (*HalvorixCodecDriverEntry)(void);

#ifdef __cplusplus
}
#endif
