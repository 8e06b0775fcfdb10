#pragma once

// The C entry-point table between the platform layer and a video codec driver library. A driver exports one
// function, halvorixCodecDriver, returning a table that lives as long as the library is loaded. The table
// works in plain C types so that a driver needs nothing of Qt and may be built apart from the suite.
//
// Pictures are 24-bit, blue-green-red, rows stored bottom-up with no bytes between rows: width x height x 3
// bytes. An instance serves one picture size in both directions.
//
// Threads: open and close may be called from any thread; the members taking an instance are called by one
// thread at a time per instance (distinct instances may work at once). Nothing blocks but the coding itself.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HALVORIX_CODEC_DRIVER_VERSION 1u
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

typedef struct HalvorixCodecInstance HalvorixCodecInstance;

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
} HalvorixCodecDriver;

typedef const HalvorixCodecDriver* (*HalvorixCodecDriverEntry)(void);

#ifdef __cplusplus
}
#endif
