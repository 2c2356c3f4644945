// The program's entry function: start-up, the browser, shutdown.
//
// The long-lived objects live on the stack of the entry function (the remote control) and of
// RunJukebox (everything that needs a suitable platform), so that they are destroyed in the
// reverse order of their construction when those functions return.
#include "../lib/helper/misc.h"
#include "../platform/checkbios.h"
#include "../platform/console.h"
#include "../platform/services.h"
#include "../settings/settings.h"
#include "audiocontrol.h"
#include "browser.h"
#include "coldstart.h"
#include "remotecontrol.h"
#include "screen.h"

#include <stdio.h>

static const char* const kProgramName = "Qarvo";
static const double kVersion = 1.09;
// BIOS 1.01: major version in the high byte, minor in the low byte.
static const uint16_t kMinBiosVersion = 0x0101;
static const char kSettingsName[] = "QARVO.INI";

// Start-up after the platform check, the browser and the first half of shutdown. The objects
// are destroyed in reverse order when it returns: the audio control, the screen, and last the
// settings, which write the file back if a value was stored since loading.
static void RunJukebox(int argc, char* argv[], RemoteControl& remote) {
    // The program's folder, from its own path; the settings file lies next to the program,
    // whatever the current folder is. The path buffer holds any folder ProgramFolder gives
    // plus the name; a path too long to keep is refused by SettingsFile::Load.
    char folder[MISC_FOLDER_SIZE];
    ProgramFolder(argc > 0 && argv[0] != NULL ? argv[0] : "", folder);
    char settingsPath[MISC_FOLDER_SIZE + sizeof kSettingsName];
    snprintf(settingsPath, sizeof settingsPath, "%s%s", folder, kSettingsName);

    SettingsFile settingsFile;
    settingsFile.Load(settingsPath);
    settings = &settingsFile;

    // The screen reads its brightness from the settings; the audio control (decoder and
    // stream buffer) joins after it; each sets its global pointer at once:
    Screen screenObject;
    screen = &screenObject;
    AudioControl audioControl;
    audio = &audioControl;
    // Only then, with all three pointers set, the display opens and loads its font, and the
    // remote control comes up last: its learning dialog draws on the display and stores into
    // the settings. From here on key codes arrive in the key queue.
    screenObject.Init(folder);
    remote.Init();

    // With exactly one argument, whatever it is, start-up is followed by shutdown at once.
    if (argc != 2) {
        // The browser runs until the user switches off.
        Browse();
    }

    BIOS_Service11(3);
    CON_Printf("\nClosing application...\n");
}

int main(int argc, char* argv[]) {
    APP_ColdStart();
    BIOS_Service11(2);

    // The remote control is constructed first (it touches no hardware yet) and destroyed last,
    // on every path out of here, the refusal included ("RC closed."); RunJukebox initialises
    // it once the display is up.
    RemoteControl remote;

    CON_Printf("\n%s (Version %.2f)\n"
               "MP3 jukebox for the IPC@Chip SC12\n"
               "VS1001 decoder, SED1520 LCD, infrared remote control\n\n\n",
               kProgramName, kVersion);

    if (!CheckPlatform(kMinBiosVersion)) {
        return -1;
    }
    RunJukebox(argc, argv, remote);
    return 0;
}
