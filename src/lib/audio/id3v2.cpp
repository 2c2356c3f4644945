#include "id3v2.h"

#include "../../platform/cost.h"
#include "../../platform/cpu.h"
#include "../helper/latin1.h"

#include <string.h>

#define ID3V2_HEADER 10
#define ID3V2_FOOTER 10
#define ID3V2_FLAG_UNSYNC 0x80
#define ID3V2_FLAG_EXTENDED 0x40
#define ID3V2_FLAG_COMPRESSED_V2 0x40
#define ID3V2_FLAG_FOOTER 0x10
// Frames looked at in one tag at most: a tag of a million empty frames ends there.
#define ID3V2_MAX_FRAMES 4096

// Frame flags (the second flag byte) of version 3 ...
#define V3_COMPRESSED 0x80
#define V3_ENCRYPTED 0x40
#define V3_GROUPED 0x20
// ... and of version 4.
#define V4_GROUPED 0x40
#define V4_COMPRESSED 0x08
#define V4_ENCRYPTED 0x04
#define V4_UNSYNC 0x02
#define V4_LENGTH 0x01

#define ENCODING_LATIN1 0
#define ENCODING_UTF16 1
#define ENCODING_UTF16BE 2
#define ENCODING_UTF8 3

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

static int32_t FileEnd(FILE* file) {
    fseek(file, 0, SEEK_END);
    return (int32_t)ftell(file);
}

int32_t ID3_SkipV2Tags(FILE* file) {
    long here = ftell(file);
    long end = FileEnd(file);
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

namespace {

// The frames of one tag as the file holds them.
struct Tag {
    FILE* file;
    uint8_t version;
    int32_t left;     // bytes of the frames' area not yet read from the file
    bool unsync;      // versions 2 and 3: the whole tag is unsynchronised
    bool frames;      // version 4: every frame is unsynchronised
    bool afterFF;     // the byte before was 0xFF (a 0x00 after it was added by unsynchronisation)
    bool cut;         // the file ended inside the tag
    uint32_t bytes;   // read from the file, for the work they cost
    uint32_t headers; // frame headers decoded
};

// The next byte of the file inside the tag; -1 at the tag's end or the file's.
int Raw(Tag& t) {
    if (t.left <= 0) {
        return -1;
    }
    int c = fgetc(t.file);
    if (c == EOF) {
        t.cut = true;
        t.left = 0;
        return -1;
    }
    t.left--;
    t.bytes++;
    return c;
}

// The next byte as it was written before unsynchronisation, where unsync says it applies.
int Byte(Tag& t, bool unsync) {
    int c = Raw(t);
    if (unsync && t.afterFF && c == 0) {
        c = Raw(t);
    }
    t.afterFF = c == 0xFF;
    return c;
}

// A frame's content: `left` counts the bytes still to come, as written (versions 2 and 3) or
// as stored (version 4, where a frame's size is that of its stored bytes).
struct Content {
    int32_t left;
    bool unsync;
    bool stored;
};

int ContentByte(Tag& t, Content& f) {
    if (f.left <= 0) {
        return -1;
    }
    if (!f.stored) {
        f.left--;
        return Byte(t, f.unsync);
    }
    int c = Raw(t);
    f.left--;
    if (f.unsync && t.afterFF && c == 0) {
        if (f.left <= 0) {
            return -1;
        }
        c = Raw(t);
        f.left--;
    }
    t.afterFF = c == 0xFF;
    return c;
}

// Passes over the rest of a frame: by seeking where its bytes can be counted in the file, else
// by reading them through (an unsynchronised tag of version 2 or 3).
void SkipContent(Tag& t, Content& f) {
    if (f.stored || !f.unsync) {
        int32_t n = f.left < t.left ? f.left : t.left;
        fseek(t.file, n, SEEK_CUR);
        t.left -= n;
        f.left -= n;
        t.afterFF = false;
        return;
    }
    while (f.left > 0 && ContentByte(t, f) >= 0) {
    }
}

// A text frame's first text, kept in Latin-1 in out (of ID3V2_TEXT_SIZE bytes). False when the
// frame ends before its text is complete (the file ended inside it) or its encoding is unknown:
// out is then empty.
bool ReadText(Tag& t, Content& f, char* out) {
    out[0] = 0;
    int encoding = ContentByte(t, f);
    if (encoding < ENCODING_LATIN1 || encoding > ENCODING_UTF8) {
        return !t.cut; // an empty frame, or an encoding no version defines: no text
    }
    bool bigEndian = encoding != ENCODING_UTF16;
    bool first = true;
    LAT1_UTF8 utf8;
    LAT1_Utf8Start(utf8);
    uint32_t high = 0; // a UTF-16 high surrogate waiting for its partner
    int16_t n = 0;
    for (;;) {
        int c = ContentByte(t, f);
        if (c < 0) {
            break;
        }
        char chars[2];
        int16_t got = 0;
        if (encoding == ENCODING_LATIN1) {
            if (c == 0) {
                break;
            }
            chars[0] = (char)c;
            got = 1;
        } else if (encoding == ENCODING_UTF8) {
            if (c == 0) {
                break;
            }
            got = LAT1_Utf8Byte(utf8, (uint8_t)c, chars);
        } else {
            int d = ContentByte(t, f);
            if (d < 0) {
                break;
            }
            uint32_t unit = bigEndian ? (uint32_t)(c << 8 | d) : (uint32_t)(d << 8 | c);
            if (first && encoding == ENCODING_UTF16 && (unit == 0xFEFF || unit == 0xFFFE)) {
                bigEndian = unit == 0xFEFF ? bigEndian : !bigEndian;
                first = false;
                continue;
            }
            first = false;
            if (unit == 0) {
                break;
            }
            // A pair of surrogates stands for a character beyond U+FFFF, which Latin-1 has
            // not; so does a surrogate without its partner.
            const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
            const bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
            if (high != 0 && !isLow) {
                chars[got++] = LAT1_STAND_IN;
            }
            if (isHigh) {
                high = unit;
            } else {
                chars[got++] = isLow ? LAT1_STAND_IN : LAT1_FromCode(unit);
                high = 0;
            }
        }
        for (int16_t i = 0; i < got && n < ID3V2_TEXT_SIZE - 1; i++) {
            out[n++] = chars[i];
        }
        if (n >= ID3V2_TEXT_SIZE - 1) {
            break; // the rest would not be kept
        }
    }
    if (t.cut) {
        out[0] = 0;
        return false;
    }
    if ((utf8.need > 0 || high != 0) && n < ID3V2_TEXT_SIZE - 1) {
        out[n++] = LAT1_STAND_IN; // a character cut off by the text's end
    }
    out[n] = 0;
    return true;
}

bool IsFrameIdChar(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Reads the frames of one tag, from just behind its header, into the texts still empty.
void ReadFrames(Tag& t, uint8_t flags, ID3V2_TEXT& text) {
    const bool v2 = t.version == 2;
    const bool v4 = t.version >= 4;
    // An extended header: its size counts itself from version 4 on, not in version 3.
    if (!v2 && (flags & ID3V2_FLAG_EXTENDED)) {
        int32_t size = 0;
        for (int i = 0; i < 4; i++) {
            int c = Byte(t, t.unsync);
            if (c < 0) {
                return;
            }
            size = v4 ? (size << 7) | (c & 0x7F) : (int32_t)((uint32_t)size << 8 | (uint32_t)c);
        }
        Content ext = {v4 ? size - 4 : size, t.unsync, v4};
        if (ext.left < 0 || ext.left > t.left) {
            return;
        }
        SkipContent(t, ext);
    }
    const int idLength = v2 ? 3 : 4;
    const int headerLength = v2 ? 6 : 10;
    for (int frames = 0; frames < ID3V2_MAX_FRAMES; frames++) {
        if (text.title[0] != 0 && text.artist[0] != 0) {
            return;
        }
        uint8_t h[10];
        t.headers++;
        for (int i = 0; i < headerLength; i++) {
            int c = Byte(t, t.unsync);
            if (c < 0) {
                return;
            }
            h[i] = (uint8_t)c;
        }
        for (int i = 0; i < idLength; i++) {
            if (!IsFrameIdChar(h[i])) {
                return; // padding, or no frame: the frames end here
            }
        }
        int32_t size = 0;
        for (int i = idLength; i < idLength + (v2 ? 3 : 4); i++) {
            size = v4 ? (size << 7) | (h[i] & 0x7F) : (int32_t)((uint32_t)size << 8 | h[i]);
        }
        const uint8_t format = v2 ? 0 : h[9];
        Content f = {size, v4 ? (t.frames || (format & V4_UNSYNC) != 0) : t.unsync, v4};
        if (v4) {
            t.afterFF = false; // each frame is unsynchronised on its own
        }
        // A frame that claims more than is left of its tag: its size is a lie, and nothing
        // after it can be trusted.
        if (size < 0 || size > t.left) {
            return;
        }
        char* into = 0;
        if (v2 ? memcmp(h, "TT2", 3) == 0 : memcmp(h, "TIT2", 4) == 0) {
            into = text.title;
        } else if (v2 ? memcmp(h, "TP1", 3) == 0 : memcmp(h, "TPE1", 4) == 0) {
            into = text.artist;
        }
        bool readable = into != 0 && into[0] == 0;
        if (readable && !v2) {
            const bool hidden = v4 ? (format & (V4_COMPRESSED | V4_ENCRYPTED)) != 0
                                   : (format & (V3_COMPRESSED | V3_ENCRYPTED)) != 0;
            readable = !hidden;
            // What stands before the text: a group's byte, version 4's data length.
            int extra = (format & (v4 ? V4_GROUPED : V3_GROUPED)) ? 1 : 0;
            if (v4 && (format & V4_LENGTH)) {
                extra += 4;
            }
            for (int i = 0; readable && i < extra; i++) {
                readable = ContentByte(t, f) >= 0;
            }
        }
        if (readable) {
            if (!ReadText(t, f, into)) {
                return;
            }
        }
        SkipContent(t, f);
        if (t.cut) {
            if (into != 0) {
                into[0] = 0; // the frame did not end inside the file: none of it counts
            }
            return;
        }
    }
}

} // namespace

bool ID3_ReadV2Text(FILE* file, ID3V2_TEXT& text) {
    CPU_Work(COST_MEMORY_CALL + sizeof text * COST_FILL_BYTE);
    memset(&text, 0, sizeof text);
    const long before = ftell(file);
    const long end = FileEnd(file);
    long here = 0;
    for (int tags = 0; tags < ID3V2_MAX_TAGS && (text.title[0] == 0 || text.artist[0] == 0);
         ++tags) {
        uint8_t header[ID3V2_HEADER];
        fseek(file, here, SEEK_SET);
        if (end - here < ID3V2_HEADER || fread(header, 1, ID3V2_HEADER, file) != ID3V2_HEADER) {
            break;
        }
        const int32_t length = TagLength(header);
        if (length == 0) {
            break;
        }
        const uint8_t version = header[3], flags = header[5];
        // Version 2 had a compression of its own that no one defined: such a tag is passed.
        const bool readable =
            version >= 2 && version <= 4 && !(version == 2 && (flags & ID3V2_FLAG_COMPRESSED_V2));
        if (readable) {
            int32_t body = length - ID3V2_HEADER;
            if (version >= 4 && (flags & ID3V2_FLAG_FOOTER)) {
                body -= ID3V2_FOOTER;
            }
            // What the file holds of the tag: a frame that claims more ends the reading.
            const int32_t inFile = (int32_t)(end - here - ID3V2_HEADER);
            if (body > inFile) {
                body = inFile;
            }
            const bool unsync = (flags & ID3V2_FLAG_UNSYNC) != 0;
            Tag t;
            memset(&t, 0, sizeof t);
            t.file = file;
            t.version = version;
            t.left = body;
            t.unsync = version < 4 && unsync;
            t.frames = version >= 4 && unsync;
            ReadFrames(t, flags, text);
            CPU_Work(t.headers * COST_ID3V2_FRAME + t.bytes * COST_PARSE_BYTE);
            if (t.cut) {
                break; // the file ends inside this tag: there is no other behind it
            }
        }
        if (length > end - here) {
            break;
        }
        here += length;
    }
    fseek(file, before, SEEK_SET);
    return text.title[0] != 0 || text.artist[0] != 0;
}
