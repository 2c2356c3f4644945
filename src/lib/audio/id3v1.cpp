#include "id3v1.h"

#include "../../platform/cost.h"
#include "../../platform/cpu.h"
#include "../helper/assert.h"

#include <string.h>

#define ID3_TAG_SIZE 128
#define ID3_GENRE_COUNT 148

static const char* const genreNames[ID3_GENRE_COUNT] = {
    // 0..79: the ID3v1 list
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alternative Rock", "Bass", "Soul",
    "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer",
    "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock",
    // 80..147: the common extension
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "Acapella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "Jpop", "Synthpop"};

static char unknown[13] = "genre #xxxxx";

// Read errors inside a tag are not reported: a field whose bytes are missing stays short.
static void ReadField(FILE* file, void* field, size_t length) {
    size_t got = fread(field, 1, length, file);
    (void)got;
}

void ID3_TrimRight(char* field, int16_t width) {
    int16_t i;
    for (i = (int16_t)(width - 1); i >= 0; --i) {
        if (field[i] != ' ' && field[i] != '\0') {
            break;
        }
        field[i] = '\0';
    }
    CPU_Work((uint32_t)(width - i) * COST_PARSE_BYTE);
}

bool ID3_ReadTag(FILE* file, ID3V1_TAG& tag) {
    CPU_Work(COST_MEMORY_CALL + sizeof(tag) * COST_FILL_BYTE);
    memset(&tag, 0, sizeof(tag));
    long position = ftell(file);
    if (position < 0) {
        return false;
    }
    bool found = false;
    char magic[3];
    // A file shorter than a tag cannot hold one: the seek before its start fails.
    if (fseek(file, -ID3_TAG_SIZE, SEEK_END) == 0 && fread(magic, 1, 3, file) == 3 &&
        memcmp(magic, "TAG", 3) == 0) {
        ReadField(file, tag.title, 30);
        ReadField(file, tag.artist, 30);
        ReadField(file, tag.album, 30);
        ReadField(file, tag.year, 4);
        ReadField(file, tag.comment, 30);
        ReadField(file, &tag.genre, 1);
        // ID3v1.1: a NUL in byte 28 of the comment and the track number in byte 29.
        if (tag.comment[28] == 0 && tag.comment[29] != 0) {
            tag.track = (uint8_t)tag.comment[29];
            tag.comment[29] = 0;
        }
        ID3_TrimRight(tag.title, 30);
        ID3_TrimRight(tag.artist, 30);
        ID3_TrimRight(tag.album, 30);
        ID3_TrimRight(tag.year, 4);
        ID3_TrimRight(tag.comment, 30);
        found = true;
    }
    fseek(file, position, SEEK_SET);
    return found;
}

const char* ID3_GenreName(int16_t genre) {
    if (genre >= 0 && genre < ID3_GENRE_COUNT) {
        return genreNames[genre];
    }
    int length = snprintf(unknown, sizeof(unknown), "genre #%u", (unsigned)(uint16_t)genre);
    // The report's source name and line are the system's own text, not this file's lines.
    ASSERT_CHECK(length >= 0 && (unsigned)length < sizeof(unknown),
                 "sprintf(unknown, \"genre #%u\", genre) < sizeof(unknown)",
                 "src\\lib\\audio\\id3v1", 87);
    return unknown;
}
