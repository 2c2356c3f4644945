// The VS1001 MPEG audio decoder: its serial control interface (SCI) on four PIO pins, its serial
// data input (SDI) behind port 0x130 on chip select 1, its data request (DREQ) on PIO 12, the
// request input of DMA channel 0.
//
// Implements:
// - SCI as a slave watching the pins: xCS (PIO 20) low starts a transaction, SI (PIO 28) is
//   sampled on each rising SCLK (PIO 27) edge, most significant bit first: the instruction byte
//   (0x02 write, 0x03 read), the register address byte, then 16 data bits. On a read the chip
//   drives SO (PIO 21) after each falling edge from the one following the address on, so the bit
//   is there when the host raises the clock and samples; SO is let go when xCS rises (the data
//   sheet leaves it open before the data phase: here it is driven only during it). xCS high
//   before the last bit drops the transaction; an unknown instruction is ignored up to xCS high.
//   Every transaction is kept in a bounded record (Transactions()).
// - The registers: MODE (bit 2 the software reset, reading 1 until the reset is done; the other
//   bits kept as written), STATUS (as written, version bits 7..4 read 0 = VS1001), CLOCKF,
//   DECODE_TIME (whole seconds decoded since the last reset; a write sets it), AUDATA (of the
//   stream being decoded: bits 14..0 the sample rate / 2, bit 15 stereo; 0 before the first frame
//   after a reset; writes ignored), HDAT0/HDAT1 (the header of the frame being decoded, the last
//   one while starving, 0 after a reset; read-only), VOL, and the others (AIADDR, AICTRL0..2,
//   WRAM, WRAMADDR, INT_FCTLH) read back as written.
// - SDI: each byte written to port 0x130 goes into a 2048-byte FIFO (a word write is two bytes,
//   low first). DREQ is high while at least 32 bytes are free. A byte written into a full FIFO is
//   lost, counted and noted once on the error stream, as the chip drops it; it is no board fault.
// - Decoding: a sync search over the FIFO. Out of sync, a header is taken only when a header of
//   the same stream (version, layer, sample rate) follows it at the frame's length; in sync, each
//   next frame must start where the last one ended, else the search starts again, and it plays as
//   soon as its bytes are all in, without waiting for the header after it (so the last frame of a
//   stream plays too). Bytes that
//   belong to no frame (an ID3v2 tag, garbage, a truncated frame) are dropped as soon as they are
//   seen, so they drain at the pace SDI delivers them. A header whose frame would not fit the
//   FIFO with the next header is taken for data, so a false sync cannot stop the requests. A frame
//   leaves the FIFO whole when it starts and plays for its real duration (384 samples for Layer I,
//   1152 for Layer II and MPEG-1 Layer III, 576 for MPEG-2/2.5 Layer III); frame times are kept in
//   samples from the start of each unbroken stretch, so a stream lasts exactly as long as its
//   frames. When the FIFO holds no whole next frame as one ends, the decoder starves (silence) and
//   goes on as soon as it does. All layers play: layers I and II need MODE bit 3 on some chips, but
//   the data sheets disagree on it and this board's firmware never sets it.
// - Sound: only while a sink listens (AddSink), each frame is decoded with libmpg123
//   (Vs1001Sound), shaped by the bass enhancer (MODE bit 7) and the volume as of the frame's
//   start, and handed to the sinks as stereo (a mono stream on both channels) when the frame has
//   played, or the part of it played when a reset cuts it or the run ends (FinishSound). The
//   model hands frames and plays to a SoundPipeline, which decodes on threads of its own when it
//   has any (SetSoundThreads): ordered sinks get the blocks in the model's order, laid sinks (a
//   WAV file) by the threads that decode, at the places laid out in that order.
// - The sine test: the 8 bytes 0x53 0xEF 0x6E n 0 0 0 0 (n in 48..119) arriving where a frame
//   could start play a sine at the rate (n - 48) mod 9 picks of {44100, 48000, 32000, 22050,
//   24000, 16000, 11025, 12000, 8000} Hz with a period (n - 48) / 9 picks of {32, 16, 10.667, 8,
//   6.4, 5.333, 4.571, 4} samples, at half of full scale, through the bass enhancer and the
//   volume, until the 8 bytes
//   0x45 0x78 0x69 0x74 0 0 0 0 arrive; other bytes meanwhile are taken and dropped.
// - Software reset (MODE bit 2 written 1): the FIFO emptied, the decoding state, header and
//   decode time cleared, DREQ low for kResetTime, then MODE bit 2 reads 0; VOL and the other
//   registers are kept. The data sheet gives no duration for the VS1001 (the VS1003's is 1.35 ms
//   at 12.288 MHz); 100 us is chosen, well inside the wait this board's firmware allows before it
//   reads MODE back.
// - Faults: StallFrom (DREQ stays low from that virtual time on, whatever the FIFO holds; a reset
//   does not clear it) and FailResetsFrom (a software reset begun from then on never ends: MODE
//   keeps reading what was written, further MODE writes are ignored, DREQ stays low).
// Left out: the clock (CLOCKF is stored; every rate plays at its nominal speed, as it does
//   with this board's 12.288 MHz crystal and CLOCKF 0x9800, doubled), fast forward (MODE bit 1),
//   differential output (bit 0), power-down (bit 4), the DAC modes (bits 5, 6), the SDI clock
//   edge and bit order (bits 8, 9: the byte port has none), the master input modes (bits 10,
//   11), user applications in WRAM, and the audio FIFO after the decoder (the sound of a frame
//   is handed on whole). A MODE write that sets one of those bits (or bits 12..15), and a
//   CLOCKF other than 0 or 0x9800, is stored and reported as not modelled, since the chip
//   would behave otherwise. Bit 3 (layers I and II allowed) changes nothing: every layer plays.
//   The SCI timing limits (clock speed, the quiet time after a transaction) are not checked.
#pragma once

#include "../core/Bus.h"
#include "../core/Scheduler.h"
#include "../core/Time.h"
#include "../sound/SoundPipeline.h"
#include "../sound/SoundSink.h"
#include "MpegFrame.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace board {

class Board;
class ChipSelects;
class Pio;

inline constexpr const char* kVs1001Name = "vs1001";

class Vs1001 : public PortDevice {
public:
    static constexpr uint16_t kDataPort = 0x130;
    static constexpr int kFifoBytes = 2048; // a power of two: positions wrap by masking
    static constexpr int kRequestRoom = 32;
    static constexpr Time kResetTime = 100 * kMicrosecond;
    static constexpr size_t kHistory = 4096;
    // Samples per piece of the test sine.
    static constexpr int kSineChunk = 1024;

    enum Reg : uint8_t {
        kMode = 0,
        kStatus = 1,
        kIntFctlh = 2,
        kClockf = 3,
        kDecodeTime = 4,
        kAudata = 5,
        kWram = 6,
        kWramAddr = 7,
        kHdat0 = 8,
        kHdat1 = 9,
        kAiaddr = 10,
        kVol = 11,
        kAictrl0 = 12,
        kAictrl1 = 13,
        kAictrl2 = 14,
    };
    static constexpr uint16_t kModeReset = 0x0004, kModeBass = 0x0080;
    // MODE bits whose effect the model leaves out.
    static constexpr uint16_t kModeNotModelled = 0xFF73;
    // CLOCKF for this board's 12.288 MHz crystal with the doubler: the clock the model runs at.
    static constexpr uint16_t kBoardClockf = 0x9800;
    static constexpr uint8_t kWrite = 0x02, kRead = 0x03;

    struct Transaction {
        enum class Outcome { kRead, kWritten, kUnknownInstruction, kDropped };
        Time time; // when xCS rose (or the last bit came)
        uint8_t instruction;
        uint8_t address;
        uint16_t value; // read or written
        Outcome outcome;
    };

    // The sound is decoded on the board's thread, as it plays, until SetSoundThreads says else.
    Vs1001(Board& board, Pio& pio);
    ~Vs1001() override;
    // Maps the data port behind chip select 1 and watches the SCI pins.
    void Install(ChipSelects& chipSelects);
    // Hardware reset: the power-on state (full volume, empty FIFO, DREQ high).
    void Reset();

    // ---- state, as of now
    // A register as an SCI read now would give it.
    uint16_t Register(uint8_t address) const;
    int FifoFill() const { return count_; }
    bool Requesting() const { return dreq_; }
    bool Decoding() const { return playing_ && !sine_; }
    bool SineActive() const { return sine_; }
    bool InReset() const { return resetting_; }
    uint64_t BytesReceived() const { return received_; }
    uint64_t BytesLost() const { return lost_; }
    uint64_t BytesSkipped() const { return skipped_; }
    uint64_t FramesDecoded() const { return frames_; }
    // The bytes of every frame taken from the FIFO since the record was switched on.
    void SetFrameRecording(bool on) { recordFrames_ = on; }
    const std::vector<uint8_t>& FrameBytes() const { return frameBytes_; }
    const std::deque<Transaction>& Transactions() const { return transactions_; }

    // ---- sound
    void AddSink(SoundSink* sink);
    void RemoveSink(SoundSink* sink);
    bool AddSink(LaidSink* sink) { return sound_->AddSink(sink); }
    void RemoveSink(LaidSink* sink) { sound_->RemoveSink(sink); }
    // Hands the sinks what has played up to now and tells them the run got there.
    void FinishSound();
    // Threads that decode the sound for the sinks (0: the board's own, as the frames play), set by
    // whoever adds the sinks, before the first. The same sound whatever the number.
    void SetSoundThreads(int threads);
    const SoundPipeline& Sound() const { return *sound_; }

    // ---- faults
    void StallFrom(Time t);
    void FailResetsFrom(Time t);

    uint16_t ReadPort(uint16_t port, bool word) override;
    void WritePort(uint16_t port, uint16_t value, bool word) override;
    // Takes bytes until DREQ changes.
    size_t WriteBytes(uint16_t port, const uint8_t* bytes, size_t n) override;

private:
    struct Piece {
        Time start = 0, end = 0;
        int rate = 0;
        int frames = 0;
        int delivered = 0;
        bool follows = false;
        bool sound = false; // decoded for the sinks
    };

    // ---- SCI
    void OnChipSelect();
    void OnClock();
    void WriteRegister(uint8_t address, uint16_t value);
    void Record(Transaction::Outcome outcome, uint16_t value);
    // ---- SDI and decoding
    void TakeByte(uint8_t byte);
    uint8_t At(int i) const { return fifo_[static_cast<unsigned>(head_ + i) & (kFifoBytes - 1)]; }
    uint32_t HeaderAt(int i) const;
    void Drop(int n);
    // Starts what the FIFO allows when nothing plays.
    void Advance();
    void StartFrame(const MpegFrame& frame);
    void StartSine(uint8_t n);
    void StartPiece(int rate, int frames);
    void NextSineChunk();
    void OnPieceEnd();
    // Hands the sinks the piece's samples played by time t.
    void Deliver(Time t);
    void StopPiece();
    void BeginReset();
    void EndReset();
    Time SegmentTime(uint64_t samples) const;
    // DREQ from the state: the one place it is set.
    void UpdateLines();
    // Takes the transfers DMA channel 0 owes by now, before a change of the model's own.
    void TakeOwedTransfers();

    Board& board_;
    Pio& pio_;

    // registers
    std::array<uint16_t, 16> regs_{};
    uint32_t header_ = 0;
    int audata_ = 0;
    Time decodedBase_ = 0; // decode time of the finished frames

    // SCI transaction in progress
    bool xcs_ = true, sclk_ = false, active_ = false, ignoring_ = false;
    int bits_ = 0;
    uint32_t shift_ = 0;
    uint8_t instruction_ = 0, address_ = 0;
    uint16_t out_ = 0;
    std::deque<Transaction> transactions_;

    // SDI FIFO
    std::array<uint8_t, kFifoBytes> fifo_{};
    int head_ = 0, count_ = 0;
    int need_ = 1; // bytes the decoder waits for
    bool dreq_ = false;
    uint64_t received_ = 0, lost_ = 0, skipped_ = 0, frames_ = 0;
    bool lossNoted_ = false;

    // decoding
    bool locked_ = false;
    MpegFrame stream_;
    bool playing_ = false;
    Piece piece_;
    MpegFrame frame_;
    Scheduler::EventId pieceEvent_ = 0;
    Time segmentStart_ = 0;
    uint64_t segmentSamples_ = 0; // samples of the stretch before the current piece
    int segmentRate_ = 0;
    Time lastEnd_ = -1; // when the last piece ended on time
    // sine test
    bool sine_ = false;
    double sinePeriod_ = 0;
    uint64_t sineSample_ = 0;
    int endMatch_ = 0;

    // reset and faults
    bool resetting_ = false, hung_ = false, stalled_ = false;
    Scheduler::EventId resetEvent_ = 0, stallEvent_ = 0;
    Time failResetsFrom_ = kNever;
    Time stallFrom_ = kNever;

    // sound
    std::unique_ptr<SoundPipeline> sound_;
    bool recordFrames_ = false;
    std::vector<uint8_t> frameBytes_;
    std::vector<uint8_t> frameData_;
};

} // namespace board
