#include "vbrhead.h"

#include "../../platform/cost.h"
#include "../../platform/cpu.h"
#include "mpeg.h"

#include <string.h>

// Where VBRI stands behind the frame header, and how much of the frame is read at most.
#define VBRI_OFFSET 36
#define VBR_READ 64

static uint32_t Be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The samples one frame holds, by layer and version.
static uint32_t SamplesPerFrame(const MPEG_INFO& info) {
    if (info.layer == 1) {
        return 384;
    }
    return info.layer == 3 && info.id != 1 ? 576 : 1152;
}

// The average bit rate the counts give must be one a stream of the frame's kind can have: every
// frame is at least the lowest rate of its table and at most the highest. Room is left on both
// sides for the tags a file may hold behind its audio (when the header counts no bytes) and for
// an encoder's rounding. Counts outside it (a frame count of days for a file of seconds, a byte
// count of a few bytes or of gigabytes) are not the stream's.
static bool Plausible(const VBR_HEADER& header, const MPEG_INFO& info, int64_t audioBytes) {
    const int64_t bytes = header.bytes != 0 ? (int64_t)header.bytes : audioBytes;
    // bits a second = bytes x 8 x frequency / samples, in 64 bits: at most some 2^32 x 8 x 48000
    // against 2^32 x 1152 x 360000.
    const int64_t bits = bytes * 8 * info.frequency;
    const int64_t samples = (int64_t)header.frames * SamplesPerFrame(info);
    const int64_t lowest = MPEG_Bitrate(info.id, info.layer, 1);
    const int64_t highest = MPEG_Bitrate(info.id, info.layer, 14);
    return bits >= samples * (lowest / 2) && bits <= samples * (highest + highest / 8);
}

bool VBR_ReadHeader(FILE* file, int32_t start, VBR_HEADER& header) {
    memset(&header, 0, sizeof header);
    const long before = ftell(file);
    uint8_t frame[VBR_READ];
    fseek(file, 0, SEEK_END);
    const long end = ftell(file);
    fseek(file, start, SEEK_SET);
    const size_t got = fread(frame, 1, sizeof frame, file);
    fseek(file, before, SEEK_SET);
    CPU_Work((uint32_t)got * COST_PARSE_BYTE + COST_VBR_HEADER);
    MPEG_INFO info;
    if (got < 4 || !MPEG_Parse(Be32(frame), info)) {
        return false;
    }
    const bool mono = info.mode == 3;
    size_t at = 4 + (info.id == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17)) + (info.crc ? 2 : 0);
    if (at + 16 <= got && at + 16 <= info.framesize &&
        (memcmp(frame + at, "Xing", 4) == 0 || memcmp(frame + at, "Info", 4) == 0)) {
        const uint32_t flags = Be32(frame + at + 4);
        size_t field = at + 8;
        if (flags & 1) {
            header.frames = Be32(frame + field);
            field += 4;
        }
        if ((flags & 2) && field + 4 <= got) {
            header.bytes = Be32(frame + field);
        }
        header.constant = memcmp(frame + at, "Info", 4) == 0;
    } else if (VBRI_OFFSET + 18 <= got && VBRI_OFFSET + 18 <= info.framesize &&
               memcmp(frame + VBRI_OFFSET, "VBRI", 4) == 0) {
        header.bytes = Be32(frame + VBRI_OFFSET + 10);
        header.frames = Be32(frame + VBRI_OFFSET + 14);
    }
    if (header.frames == 0 || !Plausible(header, info, (int64_t)end - start)) {
        memset(&header, 0, sizeof header);
        return false;
    }
    const uint64_t ms =
        (uint64_t)header.frames * SamplesPerFrame(info) * 1000u / (uint32_t)info.frequency;
    header.milliseconds = ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)ms;
    return true;
}
