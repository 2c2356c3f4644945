#include "id3v2.h"

#define ID3V2_HEADER 10
#define ID3V2_FOOTER 10
#define ID3V2_FLAG_FOOTER 0x10

// The tag's whole length (header, body and footer) from its header, or 0 when the bytes are
// not an ID3v2 header.
static int32_t TagLength(const uint8_t* h) {
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) {
        return 0;
    }
    int32_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (h[i] & 0x80) {
            return 0;
        }
        size = (size << 7) | h[i];
    }
    int32_t length = ID3V2_HEADER + size;
    if (h[3] >= 4 && (h[5] & ID3V2_FLAG_FOOTER)) {
        length += ID3V2_FOOTER;
    }
    return length;
}

int32_t ID3_SkipV2Tags(FILE* file) {
    long here = ftell(file);
    fseek(file, 0, SEEK_END);
    long end = ftell(file);
    for (int tags = 0; tags < ID3V2_MAX_TAGS; ++tags) {
        uint8_t header[ID3V2_HEADER];
        fseek(file, here, SEEK_SET);
        if (end - here < ID3V2_HEADER || fread(header, 1, ID3V2_HEADER, file) != ID3V2_HEADER) {
            break;
        }
        int32_t length = TagLength(header);
        if (length == 0) {
            break;
        }
        here = length > end - here ? end : here + length;
    }
    fseek(file, here, SEEK_SET);
    return (int32_t)here;
}
