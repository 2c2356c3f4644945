// The stream buffer on the board's DMA channel 0 and decoder: allocation, regions that wrap,
// the chunks of the drain, its threshold and states, the flush with a chunk in flight or a
// decoder that takes no data, and a clip streamed through ring, DMA and decoder unchanged.
#include "AudioBoardTest.h"

#include "src/lib/audio/mpbuf.h"
#include "src/lib/audio/vs1001.h"
#include "src/platform/services.h"

#include <algorithm>

namespace {

using board::kMicrosecond;
using board::kMillisecond;
using board::kNanosecond;
using board::kSecond;

class StreamBufferTest : public AudioBoardTest {
protected:
    void TearDown() override {
        Fw([] {
            VS_Close();
            BUF_Free();
        });
        AudioBoardTest::TearDown();
    }
    void Init(int32_t min = 16384, int32_t start = 65536) {
        Fw([&] {
            VS_Init(12288000);
            size_ = BUF_Init(min, start);
            FARPTR p;
            int32_t n;
            BUF_GetRegion(0, 1, &p, &n, nullptr, nullptr);
            base_ = FP_Linear(p);
        });
        B().Io().ClearTrace();
    }
    // Bytes into the ring at the write position (firmware context).
    static void Put(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(BUF_Write(bytes.data(), static_cast<uint16_t>(bytes.size())), bytes.size());
    }
    static void Put(size_t zeros) { Put(std::vector<uint8_t>(zeros, 0)); }
    // Drains what the ring holds into the decoder and leaves the drain idle (firmware context).
    void DrainAll() {
        BUF_Start();
        while (BUF_GetState() != BUF_WAITING) {
            RTOS_Sleep(1);
        }
        BUF_Stop();
    }
    uint32_t Offset(FARPTR p) const { return FP_Linear(p) - base_; }

    int32_t size_ = 0;
    uint32_t base_ = 0;
};

TEST_F(StreamBufferTest, InitTakesTheLargestBlockInStepsOf16K) {
    Init();
    EXPECT_EQ(size_, 65536);
    char line[64];
    std::snprintf(line, sizeof line, "BUF_Init: allocated 64kb at %04X:%04X.\n",
                  FP_Seg(FP_FromLinear(base_)), 0u);
    EXPECT_NE(Out().find("Initializing VS1001...\n"), std::string::npos);
    EXPECT_EQ(Out().substr(Out().find("BUF_Init")), line);
    Fw([] {
        VS_Close();
        BUF_Free();
    });

    board::BoardConfig small;
    small.ramBytes = 60000; // 64 KB does not fit, 48 KB does
    Rebuild(small);
    Init();
    EXPECT_EQ(size_, 49152);
    EXPECT_NE(Out().find("BUF_Init: allocated 48kb at "), std::string::npos) << Out();
}

// Without a block every operation is harmless: empty regions, nothing sent, no division by 0.
TEST_F(StreamBufferTest, WithoutABlockNothingIsSentAndNothingBreaks) {
    board::BoardConfig none;
    none.ramBytes = 8000;
    Rebuild(none);
    Init();
    EXPECT_EQ(size_, 0);
    EXPECT_NE(Out().find("BUF_Init: couldn't allocate at least 16384 bytes.\n"), std::string::npos);
    FARPTR a = 1, b = 1;
    int32_t an = -1, bn = -1, r = -1, w = -1;
    uint16_t written = 1, state = 0;
    Fw([&] {
        BUF_GetRegion(-1, 100, &a, &an, &b, &bn);
        BUF_Commit(0);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        written = BUF_Write(bytes, 4);
        BUF_Start();
        state = BUF_GetState();
        BUF_GetPositions(&r, &w);
        BUF_Drain();
        BUF_Flush();
    });
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(an, 0);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(bn, 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(state, BUF_WAITING);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(ChunkCounts().empty());
}

TEST_F(StreamBufferTest, RegionsWrapPastTheEndOfTheBlock) {
    Init();
    int32_t r = -1, w = -1;
    FARPTR a = 0, b = 0;
    int32_t an = 0, bn = 0;
    Fw([&] {
        Put(10000);
        DrainAll(); // read 10000, fill 0
        Put(50000);
        BUF_GetPositions(&r, &w);
        BUF_GetRegion(-1, BUF_GetFree(), &a, &an, &b, &bn);
    });
    EXPECT_EQ(r, 10000);
    EXPECT_EQ(w, 60000);
    EXPECT_EQ(Offset(a), 60000u);
    EXPECT_EQ(an, 5536);
    EXPECT_EQ(Offset(b), 0u);
    EXPECT_EQ(bn, 10000);
    // No more than the size in all, and the second piece only when asked for.
    Fw([&] {
        BUF_GetRegion(70000, 100000, &a, &an, &b, &bn);
        EXPECT_EQ(Offset(a), 4464u);
        EXPECT_EQ(an + bn, 65536);
        b = 7;
        bn = 7;
        BUF_GetRegion(100, 50, &a, &an, &b, nullptr);
        EXPECT_EQ(an, 50);
        EXPECT_EQ(b, 7u);
    });
}

// Read 65000, fill 3000: the last chunk before the end of the block is shorter; chunks never wrap.
TEST_F(StreamBufferTest, ChunksStopAtTheEndOfTheBlock) {
    Init();
    Fw([&] {
        Put(65000);
        DrainAll();
        B().Io().ClearTrace();
        Put(3000); // idle: not sent yet
        EXPECT_TRUE(ChunkCounts().empty());
        DrainAll();
    });
    EXPECT_EQ(ChunkCounts(), (std::vector<uint16_t>{536, 2048, 416}));
    std::vector<uint16_t> sources = B().Io().Writes(0xFFC0);
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[1], static_cast<uint16_t>(base_)) << "the second chunk from offset 0";
    EXPECT_EQ(Sdi().size(), 3000u);
}

TEST_F(StreamBufferTest, AWaitingDrainRestartsAtTheThresholdAnIdleOneNever) {
    Init();
    std::vector<uint16_t> states;
    std::vector<size_t> chunks;
    auto look = [&] {
        states.push_back(BUF_GetState());
        chunks.push_back(ChunkCounts().size());
    };
    Fw([&] {
        BUF_Start(); // empty: waits
        look();
        Put(1000);
        look();
        Put(1047); // 2047
        look();
        Put(1); // 2048: starts
        look();
        RTOS_Sleep(10);
        look(); // sent and waiting again
        BUF_Stop();
        look();
        BUF_Stop(); // idle stays idle
        look();
        Put(5000); // paused: nothing starts, whatever the fill
        look();
        BUF_Start(); // from idle any data starts at once
        look();
        RTOS_Sleep(10);
        look();
    });
    EXPECT_EQ(states, (std::vector<uint16_t>{BUF_WAITING, BUF_WAITING, BUF_WAITING, BUF_RUNNING,
                                             BUF_WAITING, BUF_IDLE, BUF_IDLE, BUF_IDLE, BUF_RUNNING,
                                             BUF_WAITING}));
    EXPECT_EQ(chunks, (std::vector<size_t>{0, 0, 0, 1, 1, 1, 1, 1, 2, 4}));
    EXPECT_EQ(Sdi().size(), 7048u);
}

// A flush waits for the chunk in flight to complete (the decoder takes it at the stream's
// pace), then empties the ring; a stop meanwhile only marks it, a start takes it back.
TEST_F(StreamBufferTest, FlushWaitsForTheChunkInFlight) {
    Init();
    const std::vector<uint8_t> clip = Frames(Clip("mpeg1_128k.mp3"));
    std::vector<uint16_t> states;
    int32_t fill = -1, r = -1, w = -1;
    Fw([&] {
        Put(clip);
        BUF_Start();
        RTOS_Sleep(300); // the decoder's FIFO full, a chunk waiting for room
        EXPECT_TRUE(VS_IsSending());
        BUF_Stop();
        states.push_back(BUF_GetState());
        BUF_Stop();
        states.push_back(BUF_GetState());
        BUF_Start();
        states.push_back(BUF_GetState());
        BUF_Stop();
        BUF_Flush();
        states.push_back(BUF_GetState());
        fill = BUF_GetFill();
        BUF_GetPositions(&r, &w);
    });
    EXPECT_EQ(states, (std::vector<uint16_t>{BUF_STOPPING, BUF_STOPPING, BUF_RUNNING, BUF_IDLE}));
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(dma_->Running(0));
    // Whole chunks went, in order, and nothing after the flush.
    const std::vector<uint16_t> counts = ChunkCounts();
    size_t sent = 0;
    for (uint16_t c : counts) {
        sent += c;
    }
    const std::vector<uint8_t> sdi = Sdi();
    ASSERT_EQ(sdi.size(), sent);
    EXPECT_TRUE(std::equal(sdi.begin(), sdi.end(), clip.begin()));
    EXPECT_EQ(Out().find("takes no data"), std::string::npos);
}

// What the decoder has been sent is what was put in less what the ring holds for it, the chunk
// in flight counted by what it has sent so far. A discard drops the chunk in flight at once,
// without waiting for the decoder to take it, and the drain starts afresh after it.
TEST_F(StreamBufferTest, HeldBytesAndADiscardOfTheChunkInFlight) {
    Init();
    const std::vector<uint8_t> clip = Frames(Clip("mpeg1_128k.mp3"));
    std::vector<int32_t> held;
    std::vector<size_t> sent;
    board::Time discarded = 0, after = 0;
    Fw([&] {
        Put(clip);
        BUF_Start();
        for (int i = 0; i < 6; ++i) {
            RTOS_Sleep(37); // the FIFO full: chunks go as the decoder plays
            held.push_back(BUF_GetHeld());
            sent.push_back(Sdi().size());
        }
        EXPECT_TRUE(VS_IsSending());
        discarded = B().Now();
        BUF_Discard();
        after = B().Now();
        EXPECT_EQ(BUF_GetState(), BUF_IDLE);
        EXPECT_EQ(BUF_GetFill(), 0);
        EXPECT_EQ(BUF_GetHeld(), 0);
        EXPECT_FALSE(VS_IsSending());
        const size_t atDiscard = Sdi().size();
        RTOS_Sleep(300);
        EXPECT_EQ(Sdi().size(), atDiscard) << "nothing is sent after a discard";
        Put(3000);
        BUF_Start();
        RTOS_Sleep(300);
        EXPECT_EQ(Sdi().size(), atDiscard + 3000);
    });
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(sent[i], clip.size() - static_cast<size_t>(held[i])) << i;
    }
    EXPECT_NE(held.front(), held.back());
    EXPECT_LT(after - discarded, kMillisecond);
    EXPECT_EQ(Out().find("takes no data"), std::string::npos);
}

TEST_F(StreamBufferTest, FlushGivesUpOnADecoderThatTakesNoData) {
    Init();
    Fw([&] {
        Put(20000);
        BUF_Start();
    });
    vs_->StallFrom(B().Now());
    const board::Time start = B().Now();
    Fw([&] {
        RTOS_Sleep(10);
        BUF_Flush();
        EXPECT_EQ(BUF_GetState(), BUF_IDLE);
        EXPECT_EQ(BUF_GetFill(), 0);
        // The drain starts again and is given up on again: still one report.
        Put(3000);
        BUF_Start();
        BUF_Flush();
        EXPECT_EQ(BUF_GetState(), BUF_IDLE);
    });
    EXPECT_LT(B().Now() - start, 2 * (VS_STALL_MS + 100) * kMillisecond);
    EXPECT_FALSE(dma_->Running(0));
    EXPECT_EQ(Count(Out(), "VS1001 takes no data"), 1u) << Out();
}

TEST_F(StreamBufferTest, ACommitBeyondTheSizeFailsItsAssertion) {
    Init(16384, 16384);
    const board::StopReason stop = Fw([] {
        Put(16000);
        BUF_Commit(385);
    });
    EXPECT_EQ(stop, board::StopReason::kAborted);
    EXPECT_EQ(B().Con().Text(board::Console::kErr),
              "Assertion failed: ok, file src\\lib\\audio\\mpbuf, line 232\n");
}

// A start while the last chunk of a stopped drain completes: the test of the channel and the
// change of state are one step, so the drain never says it runs with nothing in flight. The
// start is made at every phase of the chunk's end.
TEST_F(StreamBufferTest, AStartRacingTheLastChunksCompletionKeepsTheDrainGoing) {
    Init();
    int stuck = 0;
    for (int phase = 0; phase < 160; ++phase) {
        Fw([&] {
            BUF_Flush();
            Put(2100);
            BUF_Start(); // a chunk of 2048, the decoder takes zeros as fast as they come
            BUF_Stop();
            const board::Time end = B().Now() + dma_->Count(0) * 400 * kNanosecond;
            B().RunUntil(end - 3 * kMicrosecond + phase * 25 * kNanosecond);
            BUF_Start();
            RTOS_Sleep(20);
            if (BUF_GetState() != BUF_WAITING || BUF_GetFill() != 0) {
                ++stuck;
            }
        });
    }
    EXPECT_EQ(stuck, 0);
}

// A clip four times over through a 16 KB ring, topped up as the player does (at most 16 KB a
// pass, ten passes a second): the decoder's data port gets the stream byte for byte and the
// decoder takes every frame.
TEST_F(StreamBufferTest, NothingIsLostOnTheWayToTheDecoder) {
    Init(16384, 16384);
    ASSERT_EQ(size_, 16384);
    const std::vector<uint8_t> clip = Clip("mpeg1_128k.mp3"); // ID3v2 tag, Info frame, CBR
    std::vector<uint8_t> stream, frames;
    for (int i = 0; i < 4; ++i) {
        stream.insert(stream.end(), clip.begin(), clip.end());
        const std::vector<uint8_t> f = Frames(clip);
        frames.insert(frames.end(), f.begin(), f.end());
    }
    vs_->SetFrameRecording(true);
    B().Io().ClearTrace();
    const board::Time start = B().Now();
    Fw([&] {
        BUF_Flush();
        VS_Reset();
        BUF_Start();
        size_t sent = 0;
        while (sent < stream.size() || BUF_GetState() != BUF_WAITING) {
            int32_t n = std::min<int32_t>(BUF_GetFree(), 16384);
            n = std::min<int32_t>(n, static_cast<int32_t>(stream.size() - sent));
            FARPTR a, b;
            int32_t an, bn;
            BUF_GetRegion(-1, n, &a, &an, &b, &bn);
            std::memcpy(CPU_FarBytes(a, an), stream.data() + sent, an);
            std::memcpy(CPU_FarBytes(b, bn), stream.data() + sent + an, bn);
            BUF_Commit(an + bn);
            sent += an + bn;
            RTOS_Sleep(100);
        }
    });
    std::vector<uint8_t> sdi = Sdi();
    ASSERT_GE(sdi.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(sdi.begin(), sdi.begin() + 2), (std::vector<uint8_t>{0, 0}))
        << "the reset's two zero bytes";
    sdi.erase(sdi.begin(), sdi.begin() + 2);
    EXPECT_TRUE(sdi == stream) << "sent " << sdi.size() << " of " << stream.size();
    Fw([] { RTOS_Sleep(500); }); // the FIFO's last frames play
    EXPECT_TRUE(vs_->FrameBytes() == frames)
        << vs_->FrameBytes().size() << " frame bytes of " << frames.size();
    EXPECT_EQ(vs_->BytesLost(), 0u);
    // Four seconds of sound take four seconds to play.
    EXPECT_GT(B().Now() - start, 3 * kSecond);
}

} // namespace
