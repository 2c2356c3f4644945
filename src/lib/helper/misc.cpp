#include "misc.h"

#include "../../platform/console.h"
#include "../../platform/dos.h"
#include "assert.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

const char kSource[] = "src\\lib\\helper\\misc";

// Appends length characters of text to a folder being built; once something did not fit,
// nothing more is appended and *fits stays false.
void AppendPart(char* folder, size_t* used, const char* text, size_t length, bool* fits) {
    if (!*fits || *used + length >= MISC_FOLDER_SIZE) {
        *fits = false;
        return;
    }
    memcpy(folder + *used, text, length);
    *used += length;
    folder[*used] = '\0';
}

char progressText[32];
uint16_t progressSpin = 0;
const char kWheel[4] = {'|', '/', '-', '\\'};

} // namespace

void ProgramFolder(const char* programPath, char folder[MISC_FOLDER_SIZE]) {
    char drive[3];
    const char* rest;
    if (programPath[0] != '\0' && programPath[1] == ':') {
        drive[0] = programPath[0];
        drive[1] = ':';
        rest = programPath + 2;
    } else {
        drive[0] = (char)('A' + DOS_GetDrive());
        drive[1] = ':';
        rest = programPath;
    }
    drive[2] = '\0';

    size_t used = 0;
    bool fits = true;
    folder[0] = '\0';
    AppendPart(folder, &used, drive, 2, &fits);
    const char* last = strrchr(rest, '\\');
    if (rest[0] == '\\') {
        AppendPart(folder, &used, rest, (size_t)(last - rest) + 1, &fits);
    } else {
        AppendPart(folder, &used, "\\", 1, &fits);
        char current[MISC_FOLDER_SIZE];
        int letter = toupper((unsigned char)drive[0]);
        if (letter < 'A' || letter > 'Z' || DOS_GetCurDir(letter - 'A' + 1, current) != 0) {
            current[0] = '\0';
        }
        if (current[0] != '\0') {
            AppendPart(folder, &used, current, strlen(current), &fits);
            AppendPart(folder, &used, "\\", 1, &fits);
        }
        if (last != NULL) {
            AppendPart(folder, &used, rest, (size_t)(last - rest) + 1, &fits);
        }
    }
    if (!fits) {
        // Any cut-off folder would name another place; the root of the drive is a folder that
        // exists and always fits.
        snprintf(folder, MISC_FOLDER_SIZE, "%s\\", drive);
    }
}

const char* ProgressBar(float value, float minimum, float maximum) {
    float progress;
    if (maximum == minimum) {
        progress = value >= maximum ? 1.0f : 0.0f;
    } else {
        progress = (value - minimum) / (maximum - minimum);
    }
    if (!(progress >= 0.0f)) { // below 0, or no number at all
        progress = 0.0f;
    } else if (progress > 1.0f) {
        progress = 1.0f;
    }
    int length = snprintf(progressText, sizeof progressText, "---------- %2.0f%% %c",
                          progress * 100, kWheel[progressSpin++ % sizeof(kWheel)]);
    // The report's source name and line are the system's own text, not this file's lines.
    ASSERT_CHECK(length < (int)sizeof(progressText),
                 "sprintf( buf, \"---------- %2.0f%% %c\", progress*100, "
                 "wheel[spin++ % sizeof(wheel)] ) < sizeof(buf)",
                 kSource, 54);
    int done = (int)(progress * 10);
    for (int i = 0; i < done; ++i) {
        progressText[i] = '=';
    }
    return progressText;
}

void ProgressBarColdStart(void) {
    progressSpin = 0;
}

void HexDump(FARPTR address, uint16_t count) {
    // The controller's %p of a far pointer: segment and offset.
    CON_Printf("\ndumping %u bytes from %04X:%04X\n", (unsigned)count, FP_Seg(address),
               FP_Off(address));
    CON_Printf("       0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F    0123456789ABCDEF\n");
    uint32_t base = FP_Linear(address);
    for (uint32_t row = 0; row < count; row += 16) {
        uint32_t held = count - row < 16 ? count - row : 16;
        const uint8_t* bytes = CPU_FarBytes(FP_FromLinear(base + row), held);
        char line[80];
        int n = snprintf(line, sizeof line, "%04x:  ", (unsigned)row);
        for (uint32_t j = 0; j < 16; ++j) {
            if (j < held) {
                n += snprintf(line + n, sizeof line - (size_t)n, "%02X", bytes[j]);
            } else {
                n += snprintf(line + n, sizeof line - (size_t)n, "  ");
            }
            line[n++] = (j % 2 == 0) ? '-' : ' ';
        }
        line[n++] = ' ';
        line[n++] = ' ';
        for (uint32_t j = 0; j < 16; ++j) {
            if (j >= held) {
                line[n++] = ' ';
            } else if (bytes[j] >= 0x20 && bytes[j] <= 0x7E) {
                line[n++] = (char)bytes[j];
            } else {
                line[n++] = '.';
            }
        }
        line[n++] = '\n';
        line[n] = '\0';
        CON_Printf("%s", line);
    }
}
