#include "coldstart.h"

#include "../lib/audio/mpbuf.h"
#include "../lib/audio/vs1001.h"
#include "../lib/helper/misc.h"
#include "../lib/keys/keyqueue.h"
#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"
#include "../remote/ircapture.h"
#include "../settings/settings.h"
#include "audiocontrol.h"
#include "entrylist.h"
#include "player.h"
#include "screen.h"

void APP_ColdStart(void) {
    keyQueue.Clear();
    IR_ColdStart();
    BUF_ColdStart();
    VS_ColdStart();
    GFX_ColdStart();
    LCD_ClearBuffer();
    ColdStartEntries();
    ProgressBarColdStart();
    repeatMode = REPEAT_OFF;
    settings = 0;
    screen = 0;
    audio = 0;
}
