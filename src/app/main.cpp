// The program's entry function: start-up, the browser, shutdown.
#include "../platform/console.h"

static const char* const kProgramName = "Qarvo";
static const double kVersion = 1.09;

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;
    CON_Printf("\n%s (Version %.2f)\n"
               "MP3 jukebox firmware for the IPC@Chip SC12\n"
               "VS1001 decoder, SED1520 LCD, infrared remote\n\n\n",
               kProgramName, kVersion);
    CON_Printf("\nClosing application...\n");
    return 0;
}
