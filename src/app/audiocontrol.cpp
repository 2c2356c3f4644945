#include "audiocontrol.h"

#include "../lib/audio/mpbuf.h"
#include "../lib/audio/vs1001.h"
#include "../lib/video/gfxlcd.h"
#include "../lib/video/sed1520.h"
#include "../platform/cpu.h"
#include "../settings/settings.h"
#include "popup.h"
#include "screen.h"

#include <stdio.h>

AudioControl* audio = 0;

#define AUDIO_CLOCK 12288000L
#define AUDIO_BUFFER_MIN 16384L
#define AUDIO_BUFFER_START 65536L
#define AUDIO_SHOWN_SECONDS 2

// The volume wedge's box; the balance scale is at least as wide.
#define WEDGE_W 65
#define WEDGE_H 21

static int16_t Setting(const char* key, int16_t defaultValue) {
    return settings != 0 ? settings->GetInt("SETTINGS", key, defaultValue) : defaultValue;
}

static void Store(const char* key, int16_t value) {
    if (settings != 0) {
        settings->SetInt("SETTINGS", key, value);
    }
}

// A display is due from its change until the clock is more than 2 seconds past it; a change
// time of 0 (none since start-up) never is.
static bool Due(uint32_t changed, uint32_t now) {
    return changed != 0 && now >= changed && now - changed <= AUDIO_SHOWN_SECONDS;
}

// Levels 129..255 follow the volume; 128 and below are as good as silent and become 1.
static uint16_t Level(int32_t level) {
    if (level <= 128) {
        return 1;
    }
    return (uint16_t)(level > 255 ? 255 : level);
}

AudioControl::AudioControl()
    : volume(0), balance(0), mute(0), bassBoost(0), volumeChanged(0), balanceChanged(0),
      bassChanged(0) {
    VS_Init(AUDIO_CLOCK);
    BUF_Init(AUDIO_BUFFER_MIN, AUDIO_BUFFER_START);
    LoadSettings();
}

AudioControl::~AudioControl() {
    VS_Close();
    BUF_Free();
}

void AudioControl::LoadSettings() {
    balance = Setting("BALANCE", 0);
    bassBoost = Setting("BASS_BOOST", 0) != 0 ? 1 : 0;
    VS_SetBass(bassBoost != 0);
    SetVolume(Setting("VOLUME", 75), false);
}

void AudioControl::ApplyLevels() {
    const int32_t t = (int32_t)volume * 128 / 100;
    int32_t left, right;
    if (balance >= 0) {
        left = t * (100 - balance) / 100 + 127;
        right = t + 127;
    } else {
        left = t + 127;
        right = t * (100 + balance) / 100 + 127;
    }
    if (mute) {
        VS_SetVolume(1, 1);
    } else {
        VS_SetVolume(Level(left), Level(right));
    }
}

int8_t AudioControl::SetVolume(int16_t value, bool show) {
    int8_t v = (int8_t)(value & 0xFF);
    volume = (int8_t)(v < 0 ? 0 : (v > 100 ? 100 : v));
    ApplyLevels();
    if (show) {
        volumeChanged = CPU_Time();
        ShowOsd();
        LCD_Update();
    }
    Store("BALANCE", balance);
    Store("BASS_BOOST", bassBoost);
    Store("VOLUME", volume);
    return volume;
}

int8_t AudioControl::VolumeUp(int16_t n) {
    return SetVolume((int16_t)(volume + n), true);
}

int8_t AudioControl::VolumeDown(int16_t n) {
    return SetVolume((int16_t)(volume - n), true);
}

int8_t AudioControl::StepVolumeUp() {
    return SetVolume((int16_t)(volume + 5 - volume % 5), true);
}

int8_t AudioControl::StepVolumeDown() {
    return SetVolume((int16_t)(volume - 5 + volume % 5), true);
}

void AudioControl::SetMute(bool on) {
    mute = on ? 1 : 0;
    SetVolume(volume, false);
}

int8_t AudioControl::SetBalance(int16_t value, bool show) {
    balance = value < -100 ? -100 : (value > 100 ? 100 : value);
    SetVolume(volume, false);
    if (show) {
        balanceChanged = CPU_Time();
        ShowOsd();
        LCD_Update();
    }
    return (int8_t)balance;
}

int8_t AudioControl::BalanceUp(int16_t n) {
    return SetBalance((int16_t)(balance + n), true);
}

int8_t AudioControl::BalanceDown(int16_t n) {
    return SetBalance((int16_t)(balance - n), true);
}

// The remainder has the sign of the balance: from -7 the step right ends at 0, left at -14.
int8_t AudioControl::StepBalanceRight() {
    return SetBalance((int16_t)(balance + 5 - balance % 5), true);
}

int8_t AudioControl::StepBalanceLeft() {
    return SetBalance((int16_t)(balance - 5 + balance % 5), true);
}

void AudioControl::SetBassBoost(bool on, bool show) {
    bassBoost = on ? 1 : 0;
    VS_SetBass(on);
    Store("BASS_BOOST", bassBoost);
    if (show) {
        bassChanged = CPU_Time();
        ShowOsd();
        LCD_Update();
    }
}

void AudioControl::ShowOsd() {
    if (mute && BUF_GetState() == BUF_RUNNING) {
        ShowMessageBox("Mute");
    }
    const uint32_t now = CPU_Time();
    if (Due(bassChanged, now)) {
        ShowMessageBox(bassBoost ? "Bass Boost = ON" : "Bass Boost = off");
    }
    if (Due(volumeChanged, now)) {
        DrawVolume();
    }
    if (Due(balanceChanged, now)) {
        DrawBalance();
    }
}

// A right triangle rising to the right, filled from its left corner up to the volume; the
// fill narrows by s pixels per row upward.
void AudioControl::DrawVolume() {
    const int16_t w = Screen::Width(), h = Screen::Height();
    DrawPopup((int16_t)((w - WEDGE_W) / 2), (int16_t)((h - WEDGE_H) / 2),
              (int16_t)((w + WEDGE_W) / 2), (int16_t)((h + WEDGE_H) / 2));
    const int16_t x0 = (int16_t)((w - WEDGE_W) / 2 + 3), x1 = (int16_t)((w + WEDGE_W) / 2 - 3);
    const int16_t yt = (int16_t)((h - WEDGE_H) / 2 + 3), yb = (int16_t)((h - WEDGE_H) / 2 + 13);
    GFX_Line(x0, yb, x1, yb);
    GFX_Line(x1, yb, x1, yt);
    GFX_Line(x0, yb, x1, yt);
    const int16_t f = (int16_t)(volume * (x1 - x0) / 100);
    const int16_t s = (int16_t)((x1 - x0) / (yb - yt));
    const int16_t n = (int16_t)(f / s);
    int16_t i;
    for (i = 0; i < n; ++i) {
        GFX_Line((int16_t)(x0 + f), (int16_t)(yb - i), (int16_t)(x0 + f - s * (n - i)),
                 (int16_t)(yb - i));
    }
    char text[24];
    snprintf(text, sizeof text, "Volume: %i%%", volume);
    GFX_OutTextXY(x0, (int16_t)(yb + 2), text);
}

// Two triangles meeting at the centre mark, and a 3-pixel marker at the balance.
void AudioControl::DrawBalance() {
    const int16_t w = Screen::Width(), h = Screen::Height();
    char text[24];
    snprintf(text, sizeof text, "Balance: %3i%%", -100);
    int16_t tw = (int16_t)(screen != 0 ? screen->TextWidth(text) + 5 : 5);
    if (tw < WEDGE_W) {
        tw = WEDGE_W;
    }
    const int16_t th = (int16_t)((screen != 0 ? screen->TextHeight() : 0) + 14);
    DrawPopup((int16_t)((w - tw) / 2), (int16_t)((h - th) / 2), (int16_t)((w + tw) / 2),
              (int16_t)((h + th) / 2));
    const int16_t xl = (int16_t)((w - tw) / 2 + 3), xr = (int16_t)((w + tw) / 2 - 3);
    const int16_t yu = (int16_t)((h - th) / 2 + 3), yl = (int16_t)((h - th) / 2 + 13);
    const int16_t m = (int16_t)(xl + (xr - xl) / 2);
    DrawTriangle((int16_t)(xr - (xr - xl) / 2), (int16_t)(yl - 2), xl, (int16_t)(yu + 2));
    DrawTriangle(m, (int16_t)(yl - 2), (int16_t)(xr - 1), (int16_t)(yu + 2));
    GFX_Line(m, yl, m, yu);
    GFX_SetFill(FILL_SOLID, 1);
    const int16_t p = (int16_t)((xr - xl) / 2 + (int32_t)balance * (xr - xl) / 200);
    GFX_Rectangle((int16_t)(xl + p - 1), (int16_t)(yl - 1), (int16_t)(xl + p + 1),
                  (int16_t)(yu + 1));
    snprintf(text, sizeof text, "Balance: %3i%%", balance);
    GFX_OutTextXY(xl, yl, text);
}
