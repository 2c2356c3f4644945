#include "mpeg.h"

#include "../../platform/cost.h"
#include "../../platform/cpu.h"
#include "../helper/assert.h"

#include <stdio.h>
#include <string.h>

// Version bits 20..19 to the id: 00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1.
static const uint16_t versionId[4] = {25, 0, 2, 1};
// Layer bits 18..17 to the layer: 00 reserved, 01 Layer III, 10 Layer II, 11 Layer I.
static const uint16_t layerNumber[4] = {0, 3, 2, 1};

// Sampling frequency in Hz by version bits and frequency index.
static const int32_t frequencyTable[4][4] = {
    {11025, 12000, 8000, 0},  // MPEG-2.5
    {0, 0, 0, 0},             // reserved
    {22050, 24000, 16000, 0}, // MPEG-2
    {44100, 48000, 32000, 0}, // MPEG-1
};

// Bit rates in bit/s by layer (1..3) and bit-rate index; index 0 is free format, 15 forbidden.
static const int32_t bitrateMpeg1[4][16] = {
    {0},
    {0, 32000, 64000, 96000, 128000, 160000, 192000, 224000, 256000, 288000, 320000, 352000, 384000,
     416000, 448000, -1},
    {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000,
     320000, 384000, -1},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000,
     256000, 320000, -1},
};
// MPEG-2 and MPEG-2.5 share the lower-sampling-frequency rows: one for Layer I, one for II and III.
static const int32_t bitrateMpeg2[4][16] = {
    {0},
    {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000, 176000, 192000,
     224000, 256000, -1},
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000,
     160000, -1},
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000,
     160000, -1},
};

static const char* const mode[4] = {"Stereo", "J-Stereo", "DualChn", "Mono"};

bool MPEG_IsValid(uint32_t header) {
    CPU_Work(COST_MPEG_HEADER);
    if ((header & 0xFFE00000ul) != 0xFFE00000ul) {
        return false;
    }
    if (((header >> 19) & 3) == 1) {
        return false;
    }
    if (((header >> 17) & 3) == 0) {
        return false;
    }
    uint16_t bitrateIndex = (uint16_t)((header >> 12) & 15);
    if (bitrateIndex == 0 || bitrateIndex == 15) {
        return false;
    }
    if (((header >> 10) & 3) == 3) {
        return false;
    }
    if ((header & 3) == 2) {
        return false;
    }
    return true;
}

bool MPEG_Parse(uint32_t header, MPEG_INFO& info) {
    memset(&info, 0, sizeof(info));
    if (!MPEG_IsValid(header)) {
        return false;
    }
    uint16_t version = (uint16_t)((header >> 19) & 3);
    info.id = versionId[version];
    info.layer = layerNumber[(header >> 17) & 3];
    info.mode = (uint16_t)((header >> 6) & 3);
    info.mode_ext = (uint16_t)((header >> 4) & 3);
    info.emphasis = (uint16_t)(header & 3);
    info.crc = ((header >> 16) & 1) == 0;
    info.padding = ((header >> 9) & 1) != 0;
    info.private_bit = ((header >> 8) & 1) != 0;
    info.copyright = ((header >> 3) & 1) != 0;
    info.original = ((header >> 2) & 1) != 0;
    info.frequency = frequencyTable[version][(header >> 10) & 3];

    uint16_t bitrateIndex = (uint16_t)((header >> 12) & 15);
    if (info.id == 1) {
        info.bitrate = bitrateMpeg1[info.layer][bitrateIndex];
    } else {
        info.bitrate = bitrateMpeg2[info.layer][bitrateIndex];
    }

    if (info.layer == 1) {
        // Layer I frames are counted in 4-byte slots: 12 x bitrate / frequency slots, the
        // padding slot included, so a frame at 44.1 kHz is a whole number of slots.
        info.framesize =
            (uint16_t)((12 * info.bitrate / info.frequency + (info.padding ? 1 : 0)) * 4);
    } else if (info.layer == 2 || info.id == 1) {
        info.framesize = (uint16_t)(144 * info.bitrate / info.frequency + (info.padding ? 1 : 0));
    } else {
        info.framesize = (uint16_t)(72 * info.bitrate / info.frequency + (info.padding ? 1 : 0));
    }
    return true;
}

int32_t MPEG_Bitrate(uint16_t id, uint16_t layer, uint16_t index) {
    if (layer < 1 || layer > 3 || index < 1 || index > 14) {
        return 0;
    }
    if (id == 1) {
        return bitrateMpeg1[layer][index];
    }
    return id == 2 || id == 25 ? bitrateMpeg2[layer][index] : 0;
}

const char* MPEG_InfoString(uint32_t header) {
    static char buf[40];
    MPEG_INFO info;
    if (!MPEG_Parse(header, info)) {
        return "invalid header.";
    }
    // snprintf reports the length the text would have, so an overlong text is caught by the
    // check instead of overrunning the buffer.
    int length = snprintf(buf, sizeof(buf), "MP%uL%u, %3ldkb, %2ldkHz, %s %s", (unsigned)info.id,
                          (unsigned)info.layer, (long)(info.bitrate / 1000),
                          (long)(info.frequency / 1000), mode[info.mode], info.crc ? "CRC" : "");
    // The report's source name and line are the system's own text, not this file's lines.
    ASSERT_CHECK(length >= 0 && (unsigned)length < sizeof(buf),
                 "sprintf(buf, \"MP%uL%u, %3ldkb, %2ldkHz, %s %s\", info.id, info.layer, "
                 "info.bitrate/1000, info.frequency/1000, mode[info.mode], info.crc ? \"CRC\" : "
                 "\"\") < sizeof(buf)",
                 "src\\lib\\audio\\mpeg", 151);
    return buf;
}
