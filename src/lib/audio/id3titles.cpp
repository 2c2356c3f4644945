#include "id3titles.h"

#include "id3v1.h"

#include <string.h>

bool ID3_ReadTitles(FILE* file, ID3_TITLES& titles) {
    ID3V2_TEXT v2;
    ID3_ReadV2Text(file, v2);
    ID3V1_TAG v1;
    const bool hasV1 = ID3_ReadTag(file, v1);
    memset(&titles, 0, sizeof titles);
    strcpy(titles.title, v2.title[0] != 0 ? v2.title : v1.title);
    strcpy(titles.artist, v2.artist[0] != 0 ? v2.artist : v1.artist);
    return v2.title[0] != 0 || hasV1;
}
