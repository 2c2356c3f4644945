// The playback loop. Each pass of about 100 ms tops the stream buffer up from the file (at most
// 16384 bytes), reads the header of the frame the decoder is playing, draws the player screen
// with its pop-ups, and takes the keys. Once a second a watchdog compares the bytes the decoder
// took in that second with what a decoder could plausibly take (2000 to 70000 bytes a second)
// and resets the decoder when data stops flowing or races through, re-reading from one second
// back.
//
// - The decoder is sent audio only: the ID3v2 tags at the file's start are skipped.
// - After the file's last byte the player sends zeros: more than the decoder's input FIFO
//   holds, so that the last of them goes in only once the decoder has played every frame before
//   them. Only then does the track end, and the next track's decoder reset finds nothing left to
//   drop. A read error ends the file the same way: what was read plays out first.
// - The time shown and the seeks count from the position heard: the file position, less what
//   the ring and the decoder's input FIFO still hold.
// - A file in which the decoder finds no frames (a file of zeros, a track followed by a hole)
//   is left as unplayable after a few resets or a bounded number of bytes.
#include "player.h"

#include "../lib/audio/id3titles.h"
#include "../lib/audio/id3v2.h"
#include "../lib/audio/mpbuf.h"
#include "../lib/audio/mpeg.h"
#include "../lib/audio/vbrhead.h"
#include "../lib/audio/vs1001.h"
#include "../lib/keys/keyqueue.h"
#include "../lib/video/sed1520.h"
#include "../platform/console.h"
#include "../platform/cost.h"
#include "../platform/cpu.h"
#include "../platform/dos.h"
#include "../platform/services.h"
#include "audiocontrol.h"
#include "controlkeys.h"
#include "numentry.h"
#include "playerscreen.h"
#include "screen.h"

#include <string.h>

int16_t repeatMode = REPEAT_OFF;

#define PLAYER_READ_MAX 16384
#define PLAYER_PASS_MS 100
#define PLAYER_RATE_HIGH 70000
#define PLAYER_RATE_LOW 2000
// The rate of a check that cannot judge a low rate (the first after a flush) counts as this.
#define PLAYER_RATE_UNKNOWN 2500
#define PLAYER_REWIND 128
#define PLAYER_SEEK_PARTS 20
// After the file's end, seconds in which the decoder takes nothing from the buffer before the
// track is given up: a decoder that stopped requesting data would otherwise hold the player
// until a key came.
#define PLAYER_STALL_SECONDS 5
// Resets in a row without a frame decoded in between after which the track is left: for a low
// rate the decoder counts as dead, for a high one the file holds no audio the decoder can find.
#define PLAYER_DEAD_RESETS 3
// Bytes the decoder may take without decoding a frame (its header unseen since a reset, its
// decode time standing still) before the track is left. At the highest bit rate (448 kbit/s)
// a second of sound is 56000 bytes.
#define PLAYER_NO_FRAME_BYTES 1048576L
// Zeros after a track's last byte: twice the decoder's input FIFO. While the last frame plays
// the FIFO fills with zeros, and the ones that do not fit go in only after it.
#define PLAYER_PAD_BYTES (2 * VS_FIFO_BYTES)
#define KEY_ESCAPE 27

namespace {

struct Playback {
    const char* name;
    FILE* file;
    bool paused;
    bool running;
    PlayResult result;
    uint32_t nextTick;
    // File positions in 64 bits: FAT32's files reach 4 GiB - 1, beyond a signed 32-bit value.
    int64_t start;     // the first byte of audio, after the ID3v2 tags
    int64_t len;       // the file's length
    int64_t pos;       // the read position: the file's bytes before it are in the ring or gone
    int64_t base;      // the read position at the last flush, when the decoder was reset
    bool ended;        // the file is read to its end, or a read failed
    bool readError;    // a read failed: the track ends with the system's error text
    int32_t padLeft;   // zeros still to be queued after the file's last byte
    int64_t lastTaken; // the position the decoder had taken at the previous check
    bool judge;        // false for the first check after a flush: its second is a part of one
    int32_t rate;
    int32_t stalledFill; // the fill at the previous check after the file's end
    int16_t stalledSeconds;
    int16_t deadResets; // resets since the decoder last showed a frame header
    bool sawFrame;      // a frame header since the last reset
    uint16_t decoded;   // the decoder's decode time (seconds) at the previous pass
    int64_t passTaken;  // the position taken at the previous pass
    int32_t noFrame;    // bytes taken since the decoder last showed progress
};

int64_t FileLength(FILE* file) {
    long here = ftell(file);
    fseek(file, 0, SEEK_END);
    long end = ftell(file);
    fseek(file, here, SEEK_SET);
    return (int64_t)end;
}

// The file position up to which the decoder has taken the data: the read position less the
// file's bytes the ring still holds (the zeros after the file's end lie behind them).
int64_t Taken(const Playback& p, int32_t* zerosTaken) {
    const int32_t held = BUF_GetHeld();
    const int32_t zerosQueued = PLAYER_PAD_BYTES - p.padLeft;
    const int32_t zerosHeld = held < zerosQueued ? held : zerosQueued;
    if (zerosTaken != 0) {
        *zerosTaken = zerosQueued - zerosHeld;
    }
    return p.pos - (held - zerosHeld);
}

// The file position heard: what the decoder has taken less what its input FIFO still holds of
// it. The FIFO is full while data flows; the zeros after the file's end push the rest through.
int64_t Heard(const Playback& p) {
    int32_t zerosTaken = 0;
    const int64_t taken = Taken(p, &zerosTaken);
    int64_t inFifo = VS_FIFO_BYTES - zerosTaken;
    if (inFifo > taken - p.base) {
        inFifo = taken - p.base;
    }
    return inFifo > 0 ? taken - inFifo : taken;
}

// The decoder is reset before anything else is played, so the chunk in flight is not waited
// for.
void Stop(Playback& p, PlayResult result) {
    BUF_Discard();
    p.result = result;
    p.running = false;
}

// Empties the ring, resets the decoder and reads on from the file position from.
void Restart(Playback& p, int64_t from) {
    BUF_Discard();
    BUF_Start();
    VS_Reset();
    // A read that failed before does not make the reads from here fail: the card may read
    // elsewhere (the error is still reported when the track ends).
    clearerr(p.file);
    fseek(p.file, (long)from, SEEK_SET);
    p.pos = p.base = p.lastTaken = p.passTaken = from;
    p.ended = false;
    p.padLeft = PLAYER_PAD_BYTES;
    p.judge = false;
    p.sawFrame = false;
    p.decoded = 0;
}

// Reads up to 16384 bytes straight into the free region of the ring; once the file is read
// to its end, queues the zeros that play the decoder out. A read error ends the file there.
void Refill(Playback& p) {
    int32_t n = BUF_GetFree();
    if (n > PLAYER_READ_MAX) {
        n = PLAYER_READ_MAX;
    }
    if (p.ended && n > p.padLeft) {
        n = p.padLeft;
    }
    FARPTR first = 0, second = 0;
    int32_t firstLength = 0, secondLength = 0;
    BUF_GetRegion(-1, n, &first, &firstLength, &second, &secondLength);
    if (p.ended) {
        if (firstLength > 0) {
            CPU_Work(COST_MEMORY_CALL + (uint32_t)firstLength * COST_FILL_BYTE);
            memset(CPU_FarBytes(first, (uint32_t)firstLength), 0, (size_t)firstLength);
        }
        if (secondLength > 0) {
            CPU_Work(COST_MEMORY_CALL + (uint32_t)secondLength * COST_FILL_BYTE);
            memset(CPU_FarBytes(second, (uint32_t)secondLength), 0, (size_t)secondLength);
        }
        p.padLeft -= firstLength + secondLength;
        BUF_Commit(firstLength + secondLength);
        return;
    }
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
    p.pos += got;
    if (ferror(p.file)) {
        p.readError = true;
        p.ended = true;
    } else if (feof(p.file)) {
        p.ended = true;
    }
}

// Moves the position heard by delta, kept inside the audio; a seek past the end ends the track
// at once, as if it had played to its end.
void Seek(Playback& p, int64_t delta) {
    int64_t target = Heard(p) + delta;
    if (target < p.start) {
        target = p.start;
    }
    if (target > p.len) {
        target = p.len;
    }
    Restart(p, target);
    Refill(p); // the sound comes back now, not a pass later
}

void Unplayable(Playback& p) {
    CON_Printf("%s: no MPEG audio found, track ended\n", p.name);
    Stop(p, PLAY_DONE);
}

// The decoder shows progress when a frame header appears after a reset, and when its decode
// time moves on. Bytes it takes without progress are counted, up to a bound.
void WatchFrames(Playback& p, uint32_t header) {
    const int64_t taken = Taken(p, 0);
    const uint16_t decoded = VS_ReadSci(VS_DECTIME);
    if (header != 0) {
        p.deadResets = 0;
    }
    if ((header != 0 && !p.sawFrame) || decoded > p.decoded) {
        p.noFrame = 0;
    } else if (taken > p.passTaken) {
        p.noFrame += (int32_t)(taken - p.passTaken); // a pass reads at most 16384 bytes
    }
    p.sawFrame = p.sawFrame || header != 0;
    p.decoded = decoded;
    p.passTaken = taken;
    if (p.noFrame > PLAYER_NO_FRAME_BYTES) {
        Unplayable(p);
    }
}

void Watchdog(Playback& p) {
    p.nextTick++;
    const int64_t taken = Taken(p, 0);
    p.rate = (int32_t)(taken - p.lastTaken); // a second's data: far below 2 GiB
    const int32_t size = BUF_GetSize(), fill = BUF_GetFill();
    // The first check after a flush covers a part of a second, with the ring filling: a rate
    // above the limit is too high all the same, but a low one or a low buffer proves nothing.
    const bool high = p.rate > PLAYER_RATE_HIGH;
    if (!p.judge && !high) {
        p.rate = PLAYER_RATE_UNKNOWN;
    }
    const bool low = p.rate < PLAYER_RATE_LOW;
    const bool lowBuffer = p.judge && fill < size / 16;
    p.judge = true;
    if ((high || low || lowBuffer) && p.pos - p.start > 2 * size && !p.ended && !p.paused) {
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
        // A decoder that raced through the data found no frames in it (garbage): reading the
        // same second again would feed it the same bytes for ever, so reading goes on where it
        // is. A slow decoder gets the last second again.
        Restart(p, high ? p.pos : p.lastTaken + PLAYER_REWIND);
        if (++p.deadResets >= PLAYER_DEAD_RESETS) {
            if (low) {
                // A decoder that takes no data and decodes nothing through several resets is
                // dead: leave the track rather than feed it the rest of the file in silence.
                CON_Printf("decoder does not recover: track ended\n");
                Stop(p, PLAY_DONE);
            } else {
                Unplayable(p);
            }
        }
        return;
    }
    p.lastTaken = taken;

    // The file is read whole, but the decoder has stopped taking what is left; or, early in
    // the track where the watchdog makes no resets, it has stopped with the ring full and
    // nothing more could be read.
    const bool stuck = p.rate == 0 && fill == size;
    if ((p.ended || stuck) && !p.paused && BUF_GetState() != BUF_WAITING) {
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
            p.judge = false; // the second of the resume is a part of one
        }
        break;
    case VK_PREV:
        Stop(p, PLAY_PREV);
        break;
    case VK_NEXT:
        Stop(p, PLAY_NEXT);
        break;
    case VK_FAST_REWIND:
        Seek(p, -((p.len - p.start) / PLAYER_SEEK_PARTS));
        break;
    case VK_FAST_FORWARD:
        Seek(p, (p.len - p.start) / PLAYER_SEEK_PARTS);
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
    p.name = name;
    p.file = DOS_Open(name, "rb");
    if (p.file == 0) {
        CON_PrintError(name);
        return PLAY_OPEN_FAILED;
    }
    p.paused = false;
    p.result = PLAY_DONE;
    p.rate = 0;
    p.readError = false;
    p.stalledFill = -1;
    p.stalledSeconds = 0;
    p.deadResets = 0;
    p.noFrame = 0;

    ID3_TITLES tag;
    bool tagged = ID3_ReadTitles(p.file, tag);
    static PlayerScreen player;
    player.Prepare(tag, tagged, name);

    p.len = FileLength(p.file);
    // FAT32 holds files of up to 4 GiB - 1: a larger one (a host's) is passed over.
    if (p.len > (int64_t)0xFFFFFFFFL) {
        CON_Printf("%s: larger than 4 GiB, not played\n", name);
        fclose(p.file);
        return PLAY_DONE;
    }
    p.start = ID3_SkipV2Tags(p.file);
    // A variable bit rate's length from its encoder's header; a constant one's, as any
    // stream's, from the bit rate heard.
    VBR_HEADER vbr;
    if (VBR_ReadHeader(p.file, p.start, vbr) && !vbr.constant) {
        player.SetPlayingTime(vbr.milliseconds, (int32_t)vbr.bytes);
    }
    Restart(p, p.start);
    // Playback starts at once; the watchdog's first check comes with the next change of the
    // seconds count.
    p.nextTick = CPU_Time();
    p.running = true;

    MPEG_INFO info;
    while (p.running && !(p.ended && p.padLeft == 0 && BUF_GetState() == BUF_WAITING)) {
        Refill(p);
        uint32_t header = 0;
        VS_GetHeader(&header);
        MPEG_Parse(header, info);
        // Measuring the length seeks, and a seek clears the end-of-file indication: once the
        // file has been read to its end, its length is known.
        if (!p.ended) {
            p.len = FileLength(p.file);
        }
        WatchFrames(p, header);
        if (p.running && CPU_Time() > p.nextTick) {
            Watchdog(p);
        }
        if (!p.running) {
            break;
        }
        player.Draw(Heard(p) - p.start, p.len - p.start, info, index, repeatMode, p.paused);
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
    if (p.readError) {
        CON_PrintError("");
    }
    fclose(p.file);
    return p.result;
}
