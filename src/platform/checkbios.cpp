// The platform check.
//
// The board's PCB routes the decoder's data request and the infrared receiver to the two DMA
// request inputs, so neither DMA channel may be claimed by the BIOS for the serial ports; and
// the pins of the serial ports are used for other signals on this layout, so the console must
// stay on the network (telnet) instead of the serial ports.
#include "checkbios.h"

#include "console.h"
#include "cpu.h"
#include "services.h"

#include <ctype.h>
#include <string.h>

#define SC12_CHIP_ID 0x013C
#define MIN_LOADER_VERSION 0x0208
#define NEEDED_FEATURES_AX 0x0001
#define NEEDED_FEATURES_DX 0x0027
#define INI_VALUE_SIZE 80

// Removes the blanks (spaces only) from both ends of the string, in place.
static void TrimBlanks(char* text) {
    size_t start = 0;
    while (text[start] == ' ') {
        ++start;
    }
    size_t end = strlen(text);
    while (end > start && text[end - 1] == ' ') {
        --end;
    }
    memmove(text, text + start, end - start);
    text[end - start] = '\0';
}

static bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *b != '\0') {
        if (toupper((unsigned char)*a) != toupper((unsigned char)*b)) {
            return false;
        }
        ++a;
        ++b;
    }
    return *a == *b;
}

// Reads two entries of one chip.ini section and tells whether both equal the wanted value.
static bool BothEntriesAre(const char* section, const char* key1, const char* key2,
                           const char* wanted) {
    char value1[INI_VALUE_SIZE];
    char value2[INI_VALUE_SIZE];
    BIOS_ReadChipIni(section, key1, value1, sizeof value1);
    BIOS_ReadChipIni(section, key2, value2, sizeof value2);
    TrimBlanks(value1);
    TrimBlanks(value2);
    return SameText(value1, wanted) && SameText(value2, wanted);
}

bool CheckPlatform(uint16_t minBiosVersion) {
    if (BIOS_ChipId() != SC12_CHIP_ID) {
        CON_Printf("This program only runs on an Beck IPC@Chip SC12.\n");
        return false;
    }

    uint16_t bios = BIOS_Version();
    if (bios < minBiosVersion) {
        CON_Printf("You're using an outdated BIOS (%u.%02u).\n"
                   "Please update your BIOS to at least v%u.%02u.\n",
                   CPU_HighByte(bios), CPU_LowByte(bios), CPU_HighByte(minBiosVersion),
                   CPU_LowByte(minBiosVersion));
        return false;
    }

    uint16_t loader = BIOS_BootstrapVersion();
    if (loader < MIN_LOADER_VERSION) {
        CON_Printf("You're using an outdated Bootstrap loader (%u.%02u).\n"
                   "Please update your Bootstrap to at least v2.08.\n",
                   CPU_HighByte(loader), CPU_LowByte(loader));
        return false;
    }

    uint16_t ax = 0, bx = 0, dx = 0;
    BIOS_Features(&ax, &bx, &dx);
    if ((ax & NEEDED_FEATURES_AX) != NEEDED_FEATURES_AX ||
        (dx & NEEDED_FEATURES_DX) != NEEDED_FEATURES_DX) {
        CON_Printf("Your BIOS lacks some features that this program needs.\n"
                   "Please use one of the medium (or better) BIOS versions.\n");
        return false;
    }

    if (!BothEntriesAre("SERIAL", "COM_DMA", "EXT_DMA", "DISABLE")) {
        CON_Printf("This program makes extensive use of the DMA channels but\n"
                   "they're currently in use by the BIOS. Please add the following\n"
                   "lines to your chip.ini, and reboot your chip:\n"
                   "  [SERIAL]\n"
                   "  COM_DMA=DISABLE\n"
                   "  EXT_DMA=DISABLE\n");
        return false;
    }

    // The serial ports' pins carry other signals on this PCB: console on telnet only.
    if (!BothEntriesAre("STDIO", "STDIN", "STDOUT", "TELNET")) {
        CON_Printf("This PCB layout is not compatible with console in/output on\n"
                   "the serial ports. Read the checkbios source for additional\n"
                   "comments. Please add the following lines to your chip.ini, and\n"
                   "reboot your chip:\n"
                   "  [STDIO]\n"
                   "  STDIN=TELNET\n"
                   "  STDOUT=TELNET\n");
        return false;
    }
    return true;
}
