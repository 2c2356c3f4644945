// Whatever bytes a file holds: its first four bytes as a frame header word through the header
// decoder and its text, and the whole input as a file through the ID3v1 tag reader, the ID3v2
// tag skipper (which must end inside the file, at or after where it began) and the ID3v2 text
// reader (whose texts must end inside their fields, with the file where it was), and the VBR
// header reader (the file where it was, a length only with a frame count).
#include "src/lib/audio/id3titles.h"
#include "src/lib/audio/id3v1.h"
#include "src/lib/audio/id3v2.h"
#include "src/lib/audio/mpeg.h"
#include "src/lib/audio/vbrhead.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4 && i < size; ++i) {
        word = (word << 8) | data[i];
    }
    MPEG_INFO info;
    bool valid = MPEG_Parse(word, info);
    if (valid != MPEG_IsValid(word)) {
        std::abort();
    }
    const char* text = MPEG_InfoString(word);
    if (std::strlen(text) >= 40 || (valid && info.framesize == 0)) {
        std::abort();
    }

    if (size == 0) {
        return 0; // fmemopen refuses an empty buffer
    }
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return 0;
    }
    long at = long(data[0] % (size + 1));
    std::fseek(file, at, SEEK_SET);
    long before = std::ftell(file);
    ID3V1_TAG tag;
    bool found = ID3_ReadTag(file, tag);
    if (std::ftell(file) != before || (found && size < 128)) {
        std::abort();
    }
    if (tag.title[30] != 0 || tag.artist[30] != 0 || tag.album[30] != 0 || tag.year[4] != 0 ||
        tag.comment[30] != 0) {
        std::abort();
    }
    std::fseek(file, at, SEEK_SET);
    const int32_t audio = ID3_SkipV2Tags(file);
    if (audio < at || audio > long(size) || std::ftell(file) != audio) {
        std::abort();
    }
    std::fseek(file, at, SEEK_SET);
    ID3V2_TEXT v2;
    const bool named = ID3_ReadV2Text(file, v2);
    if (std::ftell(file) != at || std::memchr(v2.title, 0, sizeof v2.title) == nullptr ||
        std::memchr(v2.artist, 0, sizeof v2.artist) == nullptr ||
        named != (v2.title[0] != 0 || v2.artist[0] != 0) || (named && size < 10)) {
        std::abort();
    }
    ID3_TITLES titles;
    const bool titled = ID3_ReadTitles(file, titles);
    if (std::ftell(file) != at || titled != (v2.title[0] != 0 || found) ||
        std::strcmp(titles.title, v2.title[0] != 0 ? v2.title : tag.title) != 0) {
        std::abort();
    }
    VBR_HEADER vbr;
    const bool counted = VBR_ReadHeader(file, int32_t(at), vbr);
    if (std::ftell(file) != at || vbr.milliseconds < 0 || counted != (vbr.frames != 0)) {
        std::abort();
    }
    std::fclose(file);
    (void)ID3_GenreName(int16_t(tag.genre | (size > 1 ? data[size - 1] << 8 : 0)));
    return 0;
}
