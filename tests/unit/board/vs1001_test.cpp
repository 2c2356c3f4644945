// The VS1001 model from its pins and ports: SCI transactions clocked by hand on the PIO, the SDI
// FIFO and its request line, frames played at their real duration through DMA channel 0, the
// PCM against libmpg123 decoding the file itself, reset, volume, bass, the sine test and the
// injected faults.
#include "support/BoardTest.h"
#include "support/Mp3Clip.h"
#include "support/PcmCapture.h"
#include "support/SdiFeed.h"

#include "board/InjectedFault.h"
#include "board/devices/MpegFrame.h"
#include "board/devices/Vs1001.h"
#include "board/peripherals/ChipSelects.h"
#include "board/peripherals/DmaController.h"
#include "board/peripherals/Pio.h"

#include <cmath>
#include <cstring>

using board::kMicrosecond;
using board::kMillisecond;
using board::kSecond;
using board::Pio;
using board::Time;
using board::Vs1001;

namespace {

// PIO bits of the SCI lines in the high data register (bits 16..31).
constexpr uint16_t kXcs = 1u << (20 - 16), kSo = 1u << (21 - 16);
constexpr uint16_t kSclk = 1u << (27 - 16), kSi = 1u << (28 - 16);

// Offset of the first frame: past a leading ID3v2 tag.
size_t FirstFrame(const std::vector<uint8_t>& file) {
    if (file.size() > 10 && std::memcmp(file.data(), "ID3", 3) == 0) {
        return 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
    }
    return 0;
}

double Rms(const std::vector<int16_t>& s, size_t from) {
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    return std::sqrt(sum / static_cast<double>(s.size() - from));
}

} // namespace

class Vs1001Test : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        Find();
    }
    void Find() {
        vs_ = B().Find<Vs1001>(board::kVs1001Name);
        pio_ = B().Find<Pio>(board::kPioName);
        dma_ = B().Find<board::DmaController>(board::kDmaName);
        ASSERT_TRUE(vs_ && pio_ && dma_);
        // What the firmware's start-up sets up: bus and chip select 1 on, the SCI outputs as
        // outputs (xCS high, SCLK and SI low), SO as an input with its pull.
        EnableDecoderPort(B());
        B().OutWord(Pio::kData1, kXcs);
        B().OutWord(Pio::kMode1, kXcs | kSclk | kSi);
        B().OutWord(Pio::kDirection1, kSo);
    }
    void WithFaults(std::vector<board::InjectedFault> faults) {
        board::BoardConfig config;
        config.faults = std::move(faults);
        Build(config);
        Find();
    }

    // ---- the SCI lines, driven as the firmware drives them
    void Line(uint16_t bit, bool on) {
        const uint16_t v = B().InWord(Pio::kData1);
        B().OutWord(Pio::kData1, on ? v | bit : v & ~bit);
    }
    bool So() { return (B().InWord(Pio::kData1) & kSo) != 0; }
    void ShiftOut(uint16_t word) {
        for (int i = 15; i >= 0; --i) {
            Line(kSi, (word >> i) & 1);
            Line(kSclk, true);
            Line(kSclk, false);
        }
    }
    uint16_t ShiftIn() {
        uint16_t v = 0;
        for (int i = 0; i < 16; ++i) {
            Line(kSclk, true);
            v = static_cast<uint16_t>((v << 1) | (So() ? 1 : 0));
            Line(kSclk, false);
        }
        return v;
    }
    uint16_t SciRead(uint8_t address) {
        Line(kXcs, false);
        ShiftOut(0x0300 | address);
        const uint16_t v = ShiftIn();
        Line(kXcs, true);
        return v;
    }
    void SciWrite(uint8_t address, uint16_t value) {
        Line(kXcs, false);
        ShiftOut(0x0200 | address);
        ShiftOut(value);
        Line(kXcs, true);
    }

    uint32_t Stream(const std::vector<uint8_t>& bytes) { return StreamToDecoder(B(), bytes); }

    Vs1001* vs_ = nullptr;
    Pio* pio_ = nullptr;
    board::DmaController* dma_ = nullptr;
};

TEST_F(Vs1001Test, SciTransactionClockedByHand) {
    Fw([&] {
        // Write VOL = 0xA55A bit by bit, checking what the chip sampled on the way.
        Line(kXcs, false);
        ShiftOut(0x0200 | Vs1001::kVol);
        ShiftOut(0xA55A);
        EXPECT_EQ(vs_->Register(Vs1001::kVol), 0xA55A) << "taken at the 32nd rising edge";
        Line(kXcs, true);

        // Read it back: the first data bit is on SO after the falling edge that ends the
        // address byte, before the host raises the clock again.
        Line(kXcs, false);
        ShiftOut(0x0300 | Vs1001::kVol);
        EXPECT_TRUE(So()) << "bit 15 of 0xA55A";
        Line(kSclk, true);
        Line(kSclk, false);
        EXPECT_FALSE(So()) << "bit 14";
        Line(kXcs, true);
        EXPECT_TRUE(So()) << "let go with xCS high: the pull-up";
        EXPECT_EQ(SciRead(Vs1001::kVol), 0xA55A);
    });
    const auto& t = vs_->Transactions();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].outcome, Vs1001::Transaction::Outcome::kWritten);
    EXPECT_EQ(t[0].value, 0xA55A);
    EXPECT_EQ(t[1].outcome, Vs1001::Transaction::Outcome::kDropped) << "xCS rose mid-read";
    EXPECT_EQ(t[2].outcome, Vs1001::Transaction::Outcome::kRead);
}

TEST_F(Vs1001Test, RegistersAndBrokenTransactions) {
    Fw([&] {
        for (uint8_t reg : {Vs1001::kClockf, Vs1001::kAiaddr, Vs1001::kAictrl0, Vs1001::kAictrl1,
                            Vs1001::kAictrl2}) {
            SciWrite(reg, static_cast<uint16_t>(0x9800 + reg));
            EXPECT_EQ(SciRead(reg), 0x9800 + reg) << int{reg};
        }
        SciWrite(Vs1001::kStatus, 0x00FF);
        EXPECT_EQ(SciRead(Vs1001::kStatus), 0x000F) << "version bits read 0: a VS1001";
        SciWrite(Vs1001::kHdat0, 0x1234);
        SciWrite(Vs1001::kHdat1, 0x1234);
        EXPECT_EQ(SciRead(Vs1001::kHdat0), 0);
        EXPECT_EQ(SciRead(Vs1001::kHdat1), 0) << "no frame since reset";
        EXPECT_EQ(SciRead(Vs1001::kDecodeTime), 0);
        EXPECT_EQ(SciRead(Vs1001::kAudata), 0);

        SciWrite(Vs1001::kVol, 0x1111);
        // An unknown instruction, then a write whose xCS rises after 24 bits: neither changes
        // anything.
        Line(kXcs, false);
        ShiftOut(0x0700 | Vs1001::kVol);
        ShiftOut(0x2222);
        Line(kXcs, true);
        Line(kXcs, false);
        ShiftOut(0x0200 | Vs1001::kVol);
        for (int i = 0; i < 8; ++i) {
            Line(kSi, true);
            Line(kSclk, true);
            Line(kSclk, false);
        }
        Line(kXcs, true);
        EXPECT_EQ(SciRead(Vs1001::kVol), 0x1111);
    });
    bool unknown = false;
    for (const auto& t : vs_->Transactions()) {
        unknown |=
            t.outcome == Vs1001::Transaction::Outcome::kUnknownInstruction && t.instruction == 0x07;
    }
    EXPECT_TRUE(unknown);
}

TEST_F(Vs1001Test, FifoRequestsWhile32BytesAreFreeAndDropsWhatOverflows) {
    const std::vector<uint8_t> clip = ReadClip("mpeg1_320k.mp3");
    ASSERT_GT(clip.size(), 2200u);
    int written = 0;
    Fw([&] {
        // Written faster than the first frame plays: the FIFO fills.
        while (vs_->Requesting()) {
            B().OutByte(Vs1001::kDataPort, clip[static_cast<size_t>(written++)]);
        }
        EXPECT_EQ(vs_->FramesDecoded(), 1u);
        EXPECT_EQ(vs_->FifoFill(), Vs1001::kFifoBytes - Vs1001::kRequestRoom + 1)
            << "DREQ falls when fewer than 32 bytes are free";
        for (int i = 0; i < 40; ++i) {
            B().OutByte(Vs1001::kDataPort, clip[static_cast<size_t>(written++)]);
        }
    });
    EXPECT_EQ(vs_->FifoFill(), Vs1001::kFifoBytes);
    EXPECT_EQ(vs_->BytesLost(), 40u - 31u);
    EXPECT_EQ(vs_->BytesReceived(), static_cast<uint64_t>(written));
    EXPECT_TRUE(B().Faults().empty()) << "the chip drops it; no board fault";
}

TEST_F(Vs1001Test, FramesPlayAtTheirRealDurationAndTheHeaderReadsBack) {
    const std::vector<uint8_t> clip = ReadClip("mpeg1_128k.mp3");
    const auto first =
        board::ParseMpegHeader((clip[FirstFrame(clip)] << 24) | (clip[FirstFrame(clip) + 1] << 16) |
                               (clip[FirstFrame(clip) + 2] << 8) | clip[FirstFrame(clip) + 3]);
    ASSERT_TRUE(first);
    uint16_t hdat1 = 0, hdat0 = 0, audata = 0, dectime = 0;
    Time started = 0;
    vs_->SetFrameRecording(true);
    PcmCapture pcm;
    vs_->AddSink(&pcm);
    Fw([&] {
        Stream(clip);
        while (vs_->FramesDecoded() == 0) {
            B().Idle();
        }
        started = B().Now();
        B().Advance(200 * kMillisecond);
        hdat1 = SciRead(Vs1001::kHdat1);
        hdat0 = SciRead(Vs1001::kHdat0);
        audata = SciRead(Vs1001::kAudata);
        B().Advance(1200 * kMillisecond);
        dectime = SciRead(Vs1001::kDecodeTime);
        B().Advance(2 * kSecond);
    });
    EXPECT_EQ(hdat1, 0xFFFB) << "MPEG-1 Layer III, no CRC";
    EXPECT_EQ((hdat0 >> 12), 9) << "128 kbit/s";
    EXPECT_EQ(audata, 0x8000 | 22050);
    EXPECT_EQ(dectime, 1);
    // Every byte from the first frame on went into a frame, in order.
    const std::vector<uint8_t> frames(clip.begin() + static_cast<ptrdiff_t>(FirstFrame(clip)),
                                      clip.end());
    EXPECT_EQ(vs_->FrameBytes(), frames);
    EXPECT_EQ(vs_->BytesSkipped(), FirstFrame(clip)) << "the ID3v2 tag";
    // One unbroken stretch: frame k began k x 1152 samples after the first.
    const uint64_t n = vs_->FramesDecoded();
    EXPECT_FALSE(vs_->Decoding());
    ASSERT_EQ(pcm.blocks.size(), n);
    EXPECT_EQ(pcm.blocks[0].start, started);
    EXPECT_FALSE(pcm.blocks[0].follows);
    for (uint64_t k = 1; k < n; ++k) {
        ASSERT_TRUE(pcm.blocks[k].follows) << k;
        ASSERT_EQ(pcm.blocks[k].start,
                  started + static_cast<Time>((k * 1152 * kSecond + 44099) / 44100))
            << k;
        ASSERT_EQ(pcm.blocks[k].frames, static_cast<size_t>(first->samples));
    }
}

// Nothing lost on the way: lame's clips streamed by DMA through the model give the samples
// libmpg123 gives decoding the file itself.
TEST_F(Vs1001Test, PcmEqualsLibmpg123DecodingTheFile) {
    struct Case {
        const char* clip;
        int rate, channels;
    };
    const Case cases[] = {
        {"mpeg1_128k.mp3", 44100, 2}, // CBR, a leading ID3v2 tag, the LAME info frame
        {"vbr.mp3", 44100, 2},        // VBR with its Xing header
        {"mpeg2_22k.mp3", 22050, 2},  // MPEG-2
        {"mpeg2_16k_mono.mp3", 16000, 1},
        {"mpeg25_8k.mp3", 8000, 1}, // MPEG-2.5 mono
        {"mono_crc.mp3", 44100, 1}, // with CRC
        {"mpeg1_320k.mp3", 48000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        SetUp();
        const std::vector<uint8_t> clip = ReadClip(c.clip);
        ASSERT_FALSE(clip.empty());
        const ReferencePcm ref = DecodeDirectly(clip);
        ASSERT_EQ(ref.rate, c.rate);
        ASSERT_EQ(ref.channels, c.channels);
        PcmCapture pcm;
        vs_->AddSink(&pcm);
        Fw([&] {
            Stream(clip);
            B().Advance(3 * kSecond);
        });
        vs_->FinishSound();
        ASSERT_FALSE(pcm.blocks.empty());
        EXPECT_EQ(pcm.blocks.front().rate, c.rate);
        EXPECT_EQ(pcm.samples.size(), ref.stereo.size());
        EXPECT_TRUE(pcm.samples == ref.stereo);
        vs_->RemoveSink(&pcm);
    }
}

// A stream that ends: once in sync, a frame whose bytes are all in plays without the next header,
// so the last frame of a track is not left in the FIFO.
TEST_F(Vs1001Test, LastFramePlaysWithoutANextHeader) {
    for (const char* name : {"mpeg1_128k.mp3", "mpeg2_16k_mono.mp3", "mpeg1_320k.mp3"}) {
        SCOPED_TRACE(name);
        SetUp();
        const std::vector<uint8_t> clip = ReadClip(name);
        // The clip up to the end of its fourth frame: the tag, the info frame and three more.
        constexpr int kFrames = 4;
        size_t end = FirstFrame(clip);
        int samples = 0, rate = 0;
        for (int k = 0; k < kFrames; ++k) {
            ASSERT_LT(end + 4, clip.size());
            const auto f = board::ParseMpegHeader((clip[end] << 24) | (clip[end + 1] << 16) |
                                                  (clip[end + 2] << 8) | clip[end + 3]);
            ASSERT_TRUE(f);
            end += static_cast<size_t>(f->length);
            samples += f->samples;
            rate = f->rate;
        }
        const std::vector<uint8_t> stream(clip.begin(), clip.begin() + static_cast<ptrdiff_t>(end));
        const ReferencePcm ref = DecodeDirectly(stream);
        vs_->SetFrameRecording(true);
        PcmCapture pcm;
        vs_->AddSink(&pcm);
        Time started = 0, ended = 0;
        uint16_t hdat1 = 0;
        Fw([&] {
            Stream(stream);
            while (vs_->FramesDecoded() == 0) {
                B().Idle();
            }
            started = B().Now();
            while (vs_->Decoding() || vs_->FramesDecoded() < kFrames) {
                ASSERT_LT(B().Now(), started + kSecond) << "the last frame never played";
                B().Idle();
            }
            ended = B().Now();
            hdat1 = SciRead(Vs1001::kHdat1);
            B().Advance(100 * kMillisecond);
        });
        EXPECT_EQ(vs_->FramesDecoded(), static_cast<uint64_t>(kFrames));
        EXPECT_EQ(vs_->FifoFill(), 0);
        EXPECT_EQ(hdat1 >> 5, 0x7FF) << "the last header stays";
        EXPECT_EQ(ended - started,
                  static_cast<Time>((static_cast<int64_t>(samples) * kSecond + rate - 1) / rate));
        const std::vector<uint8_t> frames(stream.begin() + static_cast<ptrdiff_t>(FirstFrame(clip)),
                                          stream.end());
        EXPECT_EQ(vs_->FrameBytes(), frames);
        ASSERT_FALSE(ref.stereo.empty());
        EXPECT_EQ(pcm.samples.size(), ref.stereo.size());
        EXPECT_TRUE(pcm.samples == ref.stereo);
        vs_->RemoveSink(&pcm);
    }
}

// Zeros after a stream's last frame, twice as many as the FIFO holds (what the player sends at a
// track's end): while the last frames play, the zeros wait in the FIFO, so the transfer ends
// only once every frame has played, and all the stream's sound has then been handed on.
TEST_F(Vs1001Test, ZerosAfterTheLastFrameGoInOnlyOnceItHasPlayed) {
    for (const char* name : {"mpeg1_128k.mp3", "mpeg25_8k.mp3"}) {
        SCOPED_TRACE(name);
        SetUp();
        const std::vector<uint8_t> clip = ReadClip(name);
        std::vector<uint8_t> stream = clip;
        stream.resize(clip.size() + 2 * Vs1001::kFifoBytes, 0);
        const ReferencePcm ref = DecodeDirectly(clip);
        PcmCapture pcm;
        vs_->AddSink(&pcm);
        Time started = 0, sent = 0;
        Fw([&] {
            started = B().Now();
            Stream(stream);
            while (dma_->Running(0)) {
                ASSERT_LT(B().Now(), started + 10 * kSecond);
                B().Idle();
            }
            sent = B().Now();
        });
        EXPECT_FALSE(vs_->Decoding());
        EXPECT_EQ(pcm.samples.size(), ref.stereo.size());
        EXPECT_TRUE(pcm.samples == ref.stereo);
        ASSERT_FALSE(pcm.blocks.empty());
        const PcmCapture::Block& last = pcm.blocks.back();
        EXPECT_LE(last.start + static_cast<Time>(last.frames) * kSecond / last.rate, sent);
        vs_->RemoveSink(&pcm);
    }
}

TEST_F(Vs1001Test, StarvedDecoderGoesOnWhereItStopped) {
    const std::vector<uint8_t> clip = ReadClip("mpeg1_128k.mp3");
    const ReferencePcm ref = DecodeDirectly(clip);
    PcmCapture pcm;
    vs_->AddSink(&pcm);
    Time resumed = 0;
    Fw([&] {
        const size_t half = 7001; // mid-frame
        Stream(std::vector<uint8_t>(clip.begin(), clip.begin() + half));
        B().Advance(2 * kSecond);
        EXPECT_FALSE(vs_->Decoding()) << "starving";
        EXPECT_NE(vs_->Register(Vs1001::kHdat1), 0) << "the last header stays";
        resumed = B().Now();
        Stream(std::vector<uint8_t>(clip.begin() + half, clip.end()));
        B().Advance(2 * kSecond);
    });
    EXPECT_TRUE(pcm.samples == ref.stereo);
    int gaps = 0;
    for (size_t i = 1; i < pcm.blocks.size(); ++i) {
        if (!pcm.blocks[i].follows) {
            ++gaps;
            EXPECT_GE(pcm.blocks[i].start, resumed);
            EXPECT_LT(pcm.blocks[i].start, resumed + kMillisecond)
                << "as soon as the frame is whole";
        }
    }
    EXPECT_EQ(gaps, 1);
}

TEST_F(Vs1001Test, GarbageDrainsAtDmaSpeed) {
    std::vector<uint8_t> junk(20000);
    for (size_t i = 0; i < junk.size(); ++i) {
        junk[i] = static_cast<uint8_t>((i * 7) % 255); // never 0xFF
    }
    Time start = 0;
    Fw([&] {
        start = B().Now();
        Stream(junk);
        B().RunUntil(start + 20000 * board::DmaController::kTransfer * 101 / 100);
        EXPECT_FALSE(dma_->Running(0)) << "all sent within 1 % of 400 ns a byte";
        B().Advance(20 * kMillisecond);
    });
    EXPECT_EQ(vs_->BytesSkipped(), junk.size());
    EXPECT_EQ(vs_->FramesDecoded(), 0u);
    EXPECT_EQ(vs_->Register(Vs1001::kHdat1), 0);
}

// A false sync whose frame could never fit the FIFO (MPEG-2.5 Layer II at 160 kbit/s and
// 8 kHz: 2880 bytes) is dropped like any data, so the requests go on.
TEST_F(Vs1001Test, FalseSyncLongerThanTheFifoDoesNotStopTheRequests) {
    std::vector<uint8_t> junk = {0xFF, 0xE5, 0xE8, 0x00};
    for (size_t i = 0; i < 6000; ++i) {
        junk.push_back(static_cast<uint8_t>((i * 7) % 255));
    }
    Fw([&] {
        const Time start = B().Now();
        Stream(junk);
        B().RunUntil(start + 20 * kMillisecond);
        EXPECT_FALSE(dma_->Running(0)) << "all taken";
    });
    EXPECT_EQ(vs_->BytesSkipped(), junk.size());
    EXPECT_EQ(vs_->FramesDecoded(), 0u);
}

TEST_F(Vs1001Test, SoftwareResetEmptiesTheFifoAndHoldsDreqLow) {
    const std::vector<uint8_t> clip = ReadClip("mpeg1_128k.mp3");
    uint16_t during = 0, after = 0, vol = 0;
    Time reset = 0;
    Fw([&] {
        SciWrite(Vs1001::kVol, 0x2020);
        Stream(clip);
        B().Advance(300 * kMillisecond);
        ASSERT_TRUE(vs_->Decoding());
        SciWrite(Vs1001::kMode, Vs1001::kModeReset | Vs1001::kModeBass);
        reset = B().Now();
        EXPECT_FALSE(vs_->Requesting());
        EXPECT_EQ(vs_->FifoFill(), 0);
        EXPECT_FALSE(vs_->Decoding());
        during = SciRead(Vs1001::kMode);
        EXPECT_EQ(SciRead(Vs1001::kHdat1), 0);
        EXPECT_EQ(SciRead(Vs1001::kDecodeTime), 0);
        B().RunUntil(reset + Vs1001::kResetTime + kMicrosecond);
        after = SciRead(Vs1001::kMode);
        vol = SciRead(Vs1001::kVol);
    });
    EXPECT_EQ(during, Vs1001::kModeReset | Vs1001::kModeBass);
    EXPECT_EQ(after, Vs1001::kModeBass) << "bit 2 clears itself; the rest stays";
    EXPECT_EQ(vol, 0x2020) << "a software reset keeps VOL";
    // DREQ low from the MODE write (the 32nd clock) for exactly kResetTime.
    Time written = -1;
    for (const auto& t : vs_->Transactions()) {
        if (t.address == Vs1001::kMode && t.outcome == Vs1001::Transaction::Outcome::kWritten) {
            written = t.time;
        }
    }
    std::vector<board::PinEdge> edges;
    for (const auto& e : pio_->Edges()) {
        if (e.bit == board::pio::kDrq0 && e.time >= written) {
            edges.push_back(e);
        }
    }
    ASSERT_FALSE(edges.empty());
    EXPECT_TRUE(edges[0].level);
    EXPECT_EQ(edges[0].time, written + Vs1001::kResetTime);
}

TEST_F(Vs1001Test, InjectedFaults) {
    // A failed reset: MODE keeps reading 0x0004, DREQ stays low, MODE writes are ignored.
    WithFaults({{board::InjectedFault::Kind::kDecoderReset, 0}});
    Fw([&] {
        SciWrite(Vs1001::kMode, Vs1001::kModeReset);
        B().Advance(10 * kMillisecond);
        EXPECT_EQ(SciRead(Vs1001::kMode), Vs1001::kModeReset);
        SciWrite(Vs1001::kMode, Vs1001::kModeBass);
        EXPECT_EQ(SciRead(Vs1001::kMode), Vs1001::kModeReset);
        EXPECT_FALSE(vs_->Requesting());
    });

    // A stall from 0.1 s: DMA moves nothing from then on; what the FIFO holds still plays.
    WithFaults({{board::InjectedFault::Kind::kDecoderStall, board::Seconds(0.1)}});
    const std::vector<uint8_t> clip = ReadClip("mpeg1_128k.mp3");
    uint64_t at = 0, later = 0;
    Fw([&] {
        Stream(clip);
        B().RunUntil(board::Seconds(0.1) + kMicrosecond);
        at = dma_->Transfers(0);
        EXPECT_FALSE(vs_->Requesting());
        EXPECT_TRUE(vs_->Decoding());
        B().Advance(2 * kSecond);
        later = dma_->Transfers(0);
        EXPECT_FALSE(vs_->Decoding()) << "starved";
    });
    EXPECT_EQ(at, later);
    EXPECT_LT(at, clip.size());
    EXPECT_LT(vs_->FifoFill(), 418) << "no whole frame left";

    // The same fault named twice holds from the earlier time, in either order.
    using K = board::InjectedFault::Kind;
    for (const auto& twice :
         {std::vector<board::InjectedFault>{{K::kDecoderStall, board::Seconds(0.1)},
                                            {K::kDecoderStall, 100 * kSecond}},
          std::vector<board::InjectedFault>{{K::kDecoderStall, 100 * kSecond},
                                            {K::kDecoderStall, board::Seconds(0.1)}}}) {
        WithFaults(twice);
        Fw([&] {
            Stream(clip);
            B().RunUntil(board::Seconds(0.1) + kMicrosecond);
            EXPECT_FALSE(vs_->Requesting()) << "stalled from 0.1 s";
        });
    }
}

// MODE bits and CLOCKF values whose effect the model leaves out are stored and reported as not
// modelled, so that a firmware that sets them is seen; what this board's firmware writes (the
// reset, the bass enhancer, 12.288 MHz doubled) and the layers I/II bit, which changes nothing
// here, are not.
TEST_F(Vs1001Test, ModeBitsAndClocksTheModelLeavesOutAreReported) {
    struct Case {
        uint8_t reg;
        uint16_t value;
        bool reported;
    };
    const Case cases[] = {
        {Vs1001::kMode, Vs1001::kModeReset, false},
        {Vs1001::kMode, Vs1001::kModeBass, false},
        {Vs1001::kMode, 0x0008, false},
        {Vs1001::kClockf, 0x9800, false},
        {Vs1001::kClockf, 0, false},
        {Vs1001::kMode, 0x0001, true},
        {Vs1001::kMode, 0x0002, true},
        {Vs1001::kMode, 0x0010, true},
        {Vs1001::kMode, 0x0100, true},
        {Vs1001::kMode, 0x0200, true},
        {Vs1001::kMode, 0x0C80, true},
        {Vs1001::kClockf, 0x3000, true},
        {Vs1001::kClockf, 0x9000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetUp();
        Fw([&] {
            SciWrite(c.reg, c.value);
            B().Advance(kMillisecond);
            EXPECT_EQ(SciRead(c.reg), c.value & ~Vs1001::kModeReset) << "stored all the same";
        });
        EXPECT_EQ(B().Reported().NotModelled().size(), c.reported ? 1u : 0u);
        EXPECT_TRUE(B().Faults().empty());
    }
}

TEST_F(Vs1001Test, FaultGrammar) {
    struct Case {
        const char* text;
        bool ok;
        board::InjectedFault::Kind kind;
        Time from;
    };
    using K = board::InjectedFault::Kind;
    const Case cases[] = {
        {"decoder-stall", true, K::kDecoderStall, 0},
        {"decoder-stall@12.5", true, K::kDecoderStall, board::Seconds(12.5)},
        {"decoder-reset@0", true, K::kDecoderReset, 0},
        {"read-error@3", true, K::kReadError, board::Seconds(3)},
        {"decoder-reset@", false, K::kDecoderReset, 0},
        {"decoder-reset@-1", false, K::kDecoderReset, 0},
        {"decoder-reset@1x", false, K::kDecoderReset, 0},
        {"decoder-reset@nan", false, K::kDecoderReset, 0},
        {"disk-full", false, K::kDecoderReset, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto f = board::ParseFault(c.text, &error);
        ASSERT_EQ(f.has_value(), c.ok) << c.text;
        if (f) {
            EXPECT_EQ(f->kind, c.kind) << c.text;
            EXPECT_EQ(f->from, c.from) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST_F(Vs1001Test, VolumeAttenuatesEachChannelInHalfDecibels) {
    const std::vector<uint8_t> clip = ReadClip("mpeg1_128k.mp3");
    const ReferencePcm ref = DecodeDirectly(clip);
    struct Case {
        uint16_t vol;
        double left, right;
    };
    const Case cases[] = {
        {0x0C00, std::pow(10.0, -6.0 / 20), 1.0}, {0x00FE, 1.0, 0.0}, {0xFFFF, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vol);
        SetUp();
        PcmCapture pcm;
        vs_->AddSink(&pcm);
        Fw([&] {
            SciWrite(Vs1001::kVol, c.vol);
            Stream(clip);
            B().Advance(3 * kSecond);
        });
        ASSERT_EQ(pcm.samples.size(), ref.stereo.size());
        for (size_t i = 0; i < ref.stereo.size(); ++i) {
            const double g = (i % 2 == 0) ? c.left : c.right;
            ASSERT_EQ(pcm.samples[i], static_cast<int16_t>(std::lrint(ref.stereo[i] * g))) << i;
        }
        vs_->RemoveSink(&pcm);
    }
}

// The sine test at n = 62: 16 kHz, a period of 16 samples (1 kHz), until the end sequence.
TEST_F(Vs1001Test, SineTestPlaysUntilTheEndSequence) {
    PcmCapture pcm;
    vs_->AddSink(&pcm);
    Time began = 0, ended = 0;
    Fw([&] {
        for (uint8_t b : {0x53, 0xEF, 0x6E, 62, 0, 0, 0, 0}) {
            B().OutByte(Vs1001::kDataPort, static_cast<uint8_t>(b));
        }
        began = B().Now();
        EXPECT_TRUE(vs_->SineActive());
        EXPECT_EQ(SciRead(Vs1001::kAudata), 0x8000 | 8000);
        B().Advance(100 * kMillisecond);
        for (uint8_t b : {0x45, 0x78, 0x69, 0x74, 0, 0, 0, 0}) {
            B().OutByte(Vs1001::kDataPort, static_cast<uint8_t>(b));
        }
        ended = B().Now();
        EXPECT_FALSE(vs_->SineActive());
        B().Advance(100 * kMillisecond);
    });
    ASSERT_FALSE(pcm.blocks.empty());
    EXPECT_EQ(pcm.blocks[0].rate, 16000);
    const size_t frames = pcm.samples.size() / 2;
    EXPECT_NEAR(static_cast<double>(frames), board::ToSeconds(ended - began) * 16000, 2.0);
    for (size_t k = 0; k < frames; ++k) {
        const auto want =
            static_cast<int16_t>(std::lrint(16384 * std::sin(2 * M_PI * (k % 16) / 16)));
        ASSERT_EQ(pcm.samples[2 * k], want) << k;
        ASSERT_EQ(pcm.samples[2 * k + 1], want) << k;
    }
}

// The bass enhancer lifts a 250 Hz sine by half the shelf's 12 dB and leaves 11 kHz alone.
TEST_F(Vs1001Test, BassEnhancerIsALowShelf) {
    auto level = [&](uint8_t n, bool bass) {
        SetUp();
        PcmCapture pcm;
        vs_->AddSink(&pcm);
        Fw([&] {
            SciWrite(Vs1001::kMode, bass ? Vs1001::kModeBass : 0);
            for (int b : {0x53, 0xEF, 0x6E, int{n}, 0, 0, 0, 0}) {
                B().OutByte(Vs1001::kDataPort, static_cast<uint8_t>(b));
            }
            B().Advance(500 * kMillisecond);
        });
        vs_->FinishSound();
        return 20 * std::log10(Rms(pcm.samples, pcm.samples.size() / 2));
    };
    const uint8_t low = 48 + 8;      // 8 kHz, period 32: 250 Hz
    const uint8_t high = 48 + 9 * 7; // 44.1 kHz, period 4: 11025 Hz
    EXPECT_NEAR(level(low, true) - level(low, false), 6.0, 1.0) << "half the shelf's gain";
    EXPECT_NEAR(level(high, true) - level(high, false), 0.0, 0.5);
}
