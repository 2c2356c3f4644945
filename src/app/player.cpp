// The playback loop. Each pass of about 100 ms tops the stream buffer up from the file (at most
// 16384 bytes), reads the header of the frame the decoder is playing, draws the player screen
// with its pop-ups, and takes the keys. Once a second a watchdog compares the bytes read in that
// second with what a decoder could plausibly take (2000 to 70000 bytes a second) and resets the
// decoder when data stops flowing or races through, re-reading from one second back.
#include "player.h"

#include "../lib/audio/id3v1.h"
#include "../lib/audio/mpbuf.h"
#include "../lib/audio/mpeg.h"
#include "../lib/audio/vs1001.h"
#include "../lib/video/sed1520.h"
#include "../platform/console.h"
#include "../platform/cpu.h"
#include "../platform/dos.h"
#include "../platform/services.h"
#include "audiocontrol.h"
#include "controlkeys.h"
#include "keyqueue.h"
#include "numentry.h"
#include "playerscreen.h"
#include "screen.h"

int16_t repeatMode = REPEAT_OFF;

#define PLAYER_READ_MAX 16384
#define PLAYER_PASS_MS 100
#define PLAYER_RATE_HIGH 70000
#define PLAYER_RATE_LOW 2000
// A negative rate (the second after a seek or the start) counts as plausible.
#define PLAYER_RATE_UNKNOWN 2500
#define PLAYER_REWIND 128
#define PLAYER_SEEK_PARTS 20
// After the file's end, seconds in which the decoder takes nothing from the buffer before the
// track is given up: a decoder that stopped requesting data would otherwise hold the player
// until a key came.
#define PLAYER_STALL_SECONDS 5
// Resets for a low data rate in a row, without a frame decoded in between, after which the
// decoder counts as dead for this track.
#define PLAYER_DEAD_RESETS 3
#define KEY_ESCAPE 27

namespace {

struct Playback {
    FILE* file;
    bool paused;
    bool running;
    PlayResult result;
    uint32_t nextTick;
    int32_t lastPos;
    int32_t rate;
    int32_t pos;
    int32_t len;
    int32_t stalledFill; // the fill at the previous check after the file's end
    int16_t stalledSeconds;
    int16_t deadResets; // resets for a low rate since the decoder last showed a frame header
};

int32_t FileLength(FILE* file) {
    long here = ftell(file);
    fseek(file, 0, SEEK_END);
    long end = ftell(file);
    fseek(file, here, SEEK_SET);
    return (int32_t)end;
}

void Stop(Playback& p, PlayResult result) {
    BUF_Flush();
    p.result = result;
    p.running = false;
}

// Reads up to 16384 bytes straight into the free region of the ring. A read error ends the
// track as if it had played to its end.
void Refill(Playback& p) {
    int32_t n = BUF_GetFree();
    if (n > PLAYER_READ_MAX) {
        n = PLAYER_READ_MAX;
    }
    FARPTR first = 0, second = 0;
    int32_t firstLength = 0, secondLength = 0;
    BUF_GetRegion(-1, n, &first, &firstLength, &second, &secondLength);
    int32_t got = 0;
    if (firstLength > 0) {
        got = (int32_t)fread(CPU_FarBytes(first, (uint32_t)firstLength), 1, (size_t)firstLength,
                             p.file);
    }
    if (got == firstLength && secondLength > 0) {
        got += (int32_t)fread(CPU_FarBytes(second, (uint32_t)secondLength), 1, (size_t)secondLength,
                              p.file);
    }
    BUF_Commit(got);
    if (ferror(p.file)) {
        CON_PrintError("");
        Stop(p, PLAY_DONE);
    }
}

// Moves the read position by delta, kept inside the file; a seek past the end ends the track
// at once, as if it had played to its end.
void Seek(Playback& p, int32_t delta) {
    BUF_Flush();
    BUF_Start();
    VS_Reset();
    int32_t target = (int32_t)ftell(p.file) + delta;
    if (target < 0) {
        target = 0;
    }
    if (target > p.len) {
        target = p.len;
    }
    fseek(p.file, target, SEEK_SET);
    p.lastPos = BUF_GetSize() + target;
}

void Watchdog(Playback& p) {
    p.nextTick++;
    p.rate = p.pos - p.lastPos;
    if (p.rate < 0) {
        p.rate = PLAYER_RATE_UNKNOWN;
    }
    const int32_t size = BUF_GetSize(), fill = BUF_GetFill();
    const bool high = p.rate > PLAYER_RATE_HIGH, low = p.rate < PLAYER_RATE_LOW;
    const bool lowBuffer = fill < size / 16;
    if ((high || low || lowBuffer) && p.pos > 2 * size && !feof(p.file) && !p.paused) {
        CON_Printf("Reset VS1001: ");
        if (high) {
            CON_Printf("HIGH Datarate (>70000, current %li)\n", (long)p.rate);
        }
        if (low) {
            CON_Printf("low Datarate (<2000, current %li)\n", (long)p.rate);
        }
        if (lowBuffer) {
            CON_Printf("low buffer (%i)\n", (int)fill);
        }
        CON_Printf("Position=%ld, Schwellwert:%ld\n", (long)p.pos, (long)(4 * size));
        BUF_Flush();
        BUF_Start();
        VS_Reset();
        // A decoder that raced through the data found no frames in it (a long tag, garbage):
        // reading the same second again would feed it the same bytes for ever, so reading
        // goes on where it is. A slow decoder gets the last second again.
        if (!high) {
            fseek(p.file, p.lastPos + PLAYER_REWIND, SEEK_SET);
            p.pos = (int32_t)ftell(p.file);
        }
        // A decoder that takes no data and decodes nothing through several resets is dead:
        // leave the track rather than feed it the rest of the file in silence.
        if (low && ++p.deadResets >= PLAYER_DEAD_RESETS) {
            CON_Printf("decoder does not recover: track ended\n");
            p.lastPos = p.pos;
            Stop(p, PLAY_DONE);
            return;
        }
    }
    p.lastPos = p.pos;

    // The file is read whole, but the decoder has stopped taking what is left; or, early in
    // the track where the watchdog makes no resets, it has stopped with the ring full and
    // nothing more could be read.
    const bool stuck = p.rate == 0 && fill == size;
    if ((feof(p.file) || stuck) && !p.paused && BUF_GetState() != BUF_WAITING) {
        p.stalledSeconds = fill == p.stalledFill ? (int16_t)(p.stalledSeconds + 1) : 0;
        p.stalledFill = fill;
        if (p.stalledSeconds >= PLAYER_STALL_SECONDS) {
            CON_Printf("decoder takes no data, %ld bytes left: track ended\n", (long)fill);
            Stop(p, PLAY_DONE);
        }
    }
}

void HandleKey(Playback& p, NumberEntry& number, int16_t code) {
    switch (code) {
    case VK_PLAY:
        Stop(p, PLAY_RESTART);
        break;
    case VK_STOP:
        Stop(p, PLAY_STOP);
        break;
    case VK_PAUSE:
        p.paused = !p.paused;
        if (p.paused) {
            BUF_Stop();
        } else {
            BUF_Start();
        }
        break;
    case VK_PREV:
        Stop(p, PLAY_PREV);
        break;
    case VK_NEXT:
        Stop(p, PLAY_NEXT);
        break;
    case VK_FAST_REWIND:
        Seek(p, -(p.len / PLAYER_SEEK_PARTS));
        break;
    case VK_FAST_FORWARD:
        Seek(p, p.len / PLAYER_SEEK_PARTS);
        break;
    case VK_REPEAT:
        repeatMode = (int16_t)((repeatMode + 1) % REPEAT_MODES);
        break;
    case VK_MUTE:
        audio->SetMute(!audio->Muted());
        break;
    case VK_POWER:
        keyQueue.Push(VK_STOP);
        keyQueue.Push(VK_POWER);
        break;
    default:
        if (!HandleControlKey(code, number)) {
            CON_Printf("VK_KEY [%i] not supported\n", code);
        }
        break;
    }
}

// Playback starts with the next change of the seconds count, so the watchdog's seconds are whole.
uint32_t AlignToClock(void) {
    uint32_t start = CPU_Time();
    uint32_t now = start;
    while (now <= start) {
        CPU_Spin(100);
        now = CPU_Time();
    }
    return start + 1;
}

} // namespace

PlayResult PlayFile(const char* name, int16_t index, int16_t limit) {
    NumberEntry number(limit);
    Playback p;
    // Without a stream buffer nothing reaches the decoder and the file would never be read to
    // its end: the track is not played.
    if (BUF_GetSize() == 0) {
        CON_Printf("no stream buffer: %s not played\n", name);
        return PLAY_OPEN_FAILED;
    }
    p.file = DOS_Open(name, "rb");
    if (p.file == 0) {
        CON_PrintError("");
        return PLAY_OPEN_FAILED;
    }
    p.paused = false;
    p.result = PLAY_DONE;
    p.rate = 0;
    p.pos = 0;
    p.stalledFill = -1;
    p.stalledSeconds = 0;
    p.deadResets = 0;

    ID3V1_TAG tag;
    bool tagged = ID3_ReadTag(p.file, tag);
    static PlayerScreen player;
    player.Prepare(tag, tagged, name);

    p.lastPos = BUF_GetSize();
    BUF_Flush();
    VS_Reset();
    BUF_Start();
    p.nextTick = AlignToClock();
    p.running = true;
    p.len = FileLength(p.file);

    MPEG_INFO info;
    while (p.running && !(feof(p.file) && BUF_GetState() == BUF_WAITING)) {
        Refill(p);
        if (!p.running) {
            break;
        }
        uint32_t header = 0;
        VS_GetHeader(&header);
        MPEG_Parse(header, info);
        if (header != 0) {
            p.deadResets = 0;
        }
        p.pos = (int32_t)ftell(p.file);
        // Measuring the length seeks, and a seek clears the end-of-file indication the loop
        // ends on: once the file has been read to its end, its length is known.
        if (!feof(p.file)) {
            p.len = FileLength(p.file);
        }
        if (CPU_Time() > p.nextTick) {
            Watchdog(p);
            if (!p.running) {
                break;
            }
        }
        player.Draw(p.pos, p.len, info, index, repeatMode, p.paused);
        audio->ShowOsd();
        screen->ShowDimmer();
        number.Draw();
        int16_t typed = number.Result();
        if (typed > 0) {
            Stop(p, typed);
        }
        LCD_Update();
        if (CON_KeyHit() && CON_GetKey() == KEY_ESCAPE) {
            keyQueue.Push(VK_POWER);
        }
        while (keyQueue.Count() > 0 && p.running) {
            HandleKey(p, number, keyQueue.Pop());
        }
        RTOS_Sleep(PLAYER_PASS_MS);
    }
    fclose(p.file);
    return p.result;
}
