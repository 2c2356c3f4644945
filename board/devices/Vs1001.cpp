#include "Vs1001.h"

#include "../Board.h"
#include "../peripherals/ChipSelects.h"
#include "../peripherals/Pio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace board {

namespace {

constexpr uint8_t kSineStart[3] = {0x53, 0xEF, 0x6E};
constexpr uint8_t kSineEnd[8] = {0x45, 0x78, 0x69, 0x74, 0, 0, 0, 0};
constexpr int kSineRates[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
constexpr double kSinePeriods[8] = {32, 16, 32.0 / 3, 8, 6.4, 16.0 / 3, 32.0 / 7, 4};

} // namespace

Vs1001::Vs1001(Board& board, Pio& pio)
    : board_(board), pio_(pio), sound_(std::make_unique<SoundPipeline>()) {
    Reset();
}

Vs1001::~Vs1001() {
    board_.Events().Cancel(pieceEvent_);
    board_.Events().Cancel(resetEvent_);
    board_.Events().Cancel(stallEvent_);
}

void Vs1001::Install(ChipSelects& chipSelects) {
    chipSelects.Map(kDataPort, kDataPort, this, "the VS1001 data port (chip select 1)", 1);
    xcs_ = pio_.Level(pio::kDecoderXcs);
    sclk_ = pio_.Level(pio::kDecoderSclk);
    pio_.Watch(pio::kDecoderXcs, [this](int) { OnChipSelect(); });
    pio_.Watch(pio::kDecoderSclk, [this](int) { OnClock(); });
}

void Vs1001::Reset() {
    board_.Events().Cancel(pieceEvent_);
    board_.Events().Cancel(resetEvent_);
    pieceEvent_ = resetEvent_ = 0;
    regs_ = {};
    header_ = 0;
    audata_ = 0;
    decodedBase_ = 0;
    active_ = ignoring_ = false;
    bits_ = 0;
    transactions_.clear();
    head_ = count_ = 0;
    need_ = 1;
    received_ = lost_ = skipped_ = frames_ = 0;
    lossNoted_ = false;
    locked_ = playing_ = sine_ = false;
    piece_ = Piece{};
    lastEnd_ = -1;
    resetting_ = hung_ = false;
    sound_->Restart();
    frameBytes_.clear();
    // The chip drives DREQ from power-on.
    dreq_ = false;
    pio_.Drive(pio::kDrq0, false);
    UpdateLines();
}

// ---------------------------------------------------------------- SCI

void Vs1001::OnChipSelect() {
    const bool level = pio_.Level(pio::kDecoderXcs);
    if (level == xcs_) {
        return;
    }
    xcs_ = level;
    if (!level) {
        active_ = true;
        ignoring_ = false;
        bits_ = 0;
        shift_ = 0;
        return;
    }
    if (active_ && !ignoring_ && bits_ > 0 && bits_ < 32) {
        Record(Transaction::Outcome::kDropped, 0);
    }
    active_ = false;
    pio_.Release(pio::kDecoderSo);
}

void Vs1001::OnClock() {
    const bool level = pio_.Level(pio::kDecoderSclk);
    if (level == sclk_) {
        return;
    }
    sclk_ = level;
    if (!active_ || ignoring_) {
        return;
    }
    if (!level) {
        // SO changes after the falling edge, from the one after the address byte on.
        if (instruction_ == kRead && bits_ >= 16 && bits_ < 32) {
            pio_.Drive(pio::kDecoderSo, (out_ >> (31 - bits_)) & 1u);
        }
        return;
    }
    if (bits_ >= 32) {
        return; // clocks past the word change nothing
    }
    shift_ = (shift_ << 1) | (pio_.Level(pio::kDecoderSi) ? 1u : 0u);
    ++bits_;
    if (bits_ == 8) {
        instruction_ = static_cast<uint8_t>(shift_);
    } else if (bits_ == 16) {
        address_ = static_cast<uint8_t>(shift_);
        if (instruction_ == kRead) {
            out_ = Register(address_);
        } else if (instruction_ != kWrite) {
            Record(Transaction::Outcome::kUnknownInstruction, 0);
            ignoring_ = true;
        }
    } else if (bits_ == 32) {
        if (instruction_ == kWrite) {
            const uint16_t value = static_cast<uint16_t>(shift_);
            WriteRegister(address_, value);
            Record(Transaction::Outcome::kWritten, value);
        } else {
            Record(Transaction::Outcome::kRead, out_);
        }
    }
}

void Vs1001::Record(Transaction::Outcome outcome, uint16_t value) {
    if (transactions_.size() == kHistory) {
        transactions_.pop_front();
    }
    transactions_.push_back(Transaction{board_.Now(), instruction_,
                                        bits_ >= 16 ? address_ : uint8_t{0}, value, outcome});
}

uint16_t Vs1001::Register(uint8_t address) const {
    switch (address) {
    case kStatus:
        return regs_[kStatus] & 0xFF0F;
    case kDecodeTime: {
        Time t = decodedBase_;
        if (playing_ && !sine_) {
            t += board_.Now() - piece_.start;
        }
        return static_cast<uint16_t>(std::max<Time>(t, 0) / kSecond);
    }
    case kAudata:
        return static_cast<uint16_t>(audata_);
    case kHdat0:
        return static_cast<uint16_t>(header_);
    case kHdat1:
        return static_cast<uint16_t>(header_ >> 16);
    default:
        return address < regs_.size() ? regs_[address] : 0;
    }
}

void Vs1001::WriteRegister(uint8_t address, uint16_t value) {
    switch (address) {
    case kMode:
        if (hung_) {
            return; // a chip stuck in its reset takes no new mode
        }
        if (const uint16_t set = value & ~regs_[kMode] & kModeNotModelled; set != 0) {
            board_.NotModelled("VS1001 MODE 0x%04X: bits 0x%04X (fast forward, differential "
                               "output, power-down, DAC modes, SDI edge or bit order, master "
                               "input) do nothing here",
                               value, set);
        }
        regs_[kMode] = value;
        if (value & kModeReset) {
            // Carried out as an event at this instant, outside the pin update that brought
            // the write, so that DMA transfers owed by now arrive first.
            board_.Events().Reschedule(&resetEvent_, board_.Now(), "VS1001 software reset", [this] {
                resetEvent_ = 0;
                BeginReset();
            });
        }
        return;
    case kDecodeTime: {
        decodedBase_ = static_cast<Time>(value) * kSecond;
        if (playing_ && !sine_) {
            decodedBase_ -= board_.Now() - piece_.start;
        }
        return;
    }
    case kClockf:
        if (value != 0 && value != kBoardClockf && value != regs_[kClockf]) {
            board_.NotModelled("VS1001 CLOCKF 0x%04X: the rates play as with 0x%04X (12.288 MHz, "
                               "doubled)",
                               value, kBoardClockf);
        }
        regs_[kClockf] = value;
        return;
    case kAudata:
    case kHdat0:
    case kHdat1:
        return; // read-only here
    default:
        if (address < regs_.size()) {
            regs_[address] = value;
        }
        return;
    }
}

// ---------------------------------------------------------------- SDI

uint16_t Vs1001::ReadPort(uint16_t port, bool word) {
    (void)port;
    board_.Fault("the VS1001 data port read: SDI only takes data");
    return word ? 0xFFFF : 0xFF;
}

void Vs1001::WritePort(uint16_t port, uint16_t value, bool word) {
    (void)port;
    TakeByte(static_cast<uint8_t>(value));
    if (word) {
        TakeByte(static_cast<uint8_t>(value >> 8));
    }
}

size_t Vs1001::WriteBytes(uint16_t port, const uint8_t* bytes, size_t n) {
    (void)port;
    const bool dreq = dreq_;
    size_t i = 0;
    while (i < n) {
        TakeByte(bytes[i++]);
        if (dreq_ != dreq) {
            break; // DMA sees the change before the next byte
        }
    }
    return i;
}

void Vs1001::TakeByte(uint8_t byte) {
    ++received_;
    if (sine_) {
        endMatch_ = byte == kSineEnd[endMatch_] ? endMatch_ + 1 : (byte == kSineEnd[0] ? 1 : 0);
        if (endMatch_ == 8) {
            Deliver(board_.Now());
            StopPiece();
            sine_ = false;
            audata_ = 0;
            Advance();
        }
        return;
    }
    if (count_ == kFifoBytes) {
        ++lost_;
        if (!lossNoted_) {
            lossNoted_ = true;
            std::fprintf(stderr,
                         "qarvo board: VS1001: a byte written into the full SDI FIFO is lost "
                         "(at %.6f s; further losses are only counted)\n",
                         ToSeconds(board_.Now()));
        }
        return;
    }
    fifo_[static_cast<unsigned>(head_ + count_) & (kFifoBytes - 1)] = byte;
    ++count_;
    if (!playing_ && !resetting_ && count_ >= need_) {
        Advance();
    }
    if (dreq_ && kFifoBytes - count_ < kRequestRoom) {
        UpdateLines();
    }
}

uint32_t Vs1001::HeaderAt(int i) const {
    return (static_cast<uint32_t>(At(i)) << 24) | (static_cast<uint32_t>(At(i + 1)) << 16) |
           (static_cast<uint32_t>(At(i + 2)) << 8) | At(i + 3);
}

void Vs1001::Drop(int n) {
    head_ = (head_ + n) % kFifoBytes;
    count_ -= n;
}

void Vs1001::Advance() {
    while (!playing_ && !resetting_) {
        if (count_ == 0) {
            need_ = 1;
            break;
        }
        const uint8_t first = At(0);
        if (first == kSineStart[0]) {
            if (count_ < 8) {
                need_ = 8;
                break;
            }
            const uint8_t n = At(3);
            if (At(1) == kSineStart[1] && At(2) == kSineStart[2] && n >= 48 && n <= 119 &&
                At(4) == 0 && At(5) == 0 && At(6) == 0 && At(7) == 0) {
                Drop(8);
                locked_ = false;
                StartSine(n);
                break;
            }
        }
        if (first != 0xFF) {
            Drop(1);
            ++skipped_;
            locked_ = false;
            continue;
        }
        if (count_ < 4) {
            need_ = 4;
            break;
        }
        const std::optional<MpegFrame> frame = ParseMpegHeader(HeaderAt(0));
        // A header whose frame and the next header could never be in the FIFO together (a
        // false sync in the data, such as an 8 kHz Layer II frame of 2880 bytes) is no frame:
        // waiting for its bytes would stop the requests for good.
        if (frame && frame->length + 4 > kFifoBytes - kRequestRoom) {
            Drop(1);
            ++skipped_;
            locked_ = false;
            continue;
        }
        if (locked_) {
            if (!frame || !SameStream(*frame, stream_)) {
                locked_ = false; // look at this byte again, out of sync
                continue;
            }
            if (count_ < frame->length) {
                need_ = frame->length;
                break;
            }
            StartFrame(*frame);
            break;
        }
        if (!frame) {
            Drop(1);
            ++skipped_;
            continue;
        }
        if (count_ < frame->length + 4) {
            need_ = frame->length + 4;
            break;
        }
        const std::optional<MpegFrame> next = ParseMpegHeader(HeaderAt(frame->length));
        if (!next || !SameStream(*frame, *next)) {
            Drop(1);
            ++skipped_;
            continue;
        }
        locked_ = true;
        stream_ = *frame;
        StartFrame(*frame);
        break;
    }
    UpdateLines();
}

Time Vs1001::SegmentTime(uint64_t samples) const {
    const __int128 ns = static_cast<__int128>(samples) * kSecond;
    return segmentStart_ + static_cast<Time>((ns + segmentRate_ - 1) / segmentRate_);
}

void Vs1001::StartPiece(int rate, int frames) {
    const Time now = board_.Now();
    const bool follows = lastEnd_ == now && segmentRate_ == rate;
    if (!follows) {
        segmentStart_ = now;
        segmentSamples_ = 0;
        segmentRate_ = rate;
    }
    piece_ = Piece{SegmentTime(segmentSamples_),
                   SegmentTime(segmentSamples_ + static_cast<uint64_t>(frames)),
                   rate,
                   frames,
                   0,
                   follows,
                   sound_->HasSinks()};
    playing_ = true;
    board_.Events().Reschedule(&pieceEvent_, piece_.end, "VS1001 frame", [this] {
        pieceEvent_ = 0;
        OnPieceEnd();
    });
}

void Vs1001::StartFrame(const MpegFrame& frame) {
    // The frame may wrap around the FIFO's end: at most two pieces.
    frameData_.resize(static_cast<size_t>(frame.length));
    const int first = std::min(frame.length, kFifoBytes - head_);
    std::memcpy(frameData_.data(), fifo_.data() + head_, static_cast<size_t>(first));
    std::memcpy(frameData_.data() + first, fifo_.data(), static_cast<size_t>(frame.length - first));
    Drop(frame.length);
    if (recordFrames_) {
        frameBytes_.insert(frameBytes_.end(), frameData_.begin(), frameData_.end());
    }
    header_ = frame.header;
    audata_ = (frame.rate / 2) | (frame.channels == 2 ? 0x8000 : 0);
    frame_ = frame;
    ++frames_;
    StartPiece(frame.rate, frame.samples);
    if (!piece_.sound) {
        return;
    }
    sound_->Frame(frameData_.data(), frame, regs_[kVol], (regs_[kMode] & kModeBass) != 0);
}

void Vs1001::StartSine(uint8_t n) {
    const int index = n - 48;
    sine_ = true;
    sinePeriod_ = kSinePeriods[index / 9];
    sineSample_ = 0;
    endMatch_ = 0;
    const int rate = kSineRates[index % 9];
    audata_ = (rate / 2) | 0x8000;
    lastEnd_ = -1;
    segmentRate_ = rate;
    NextSineChunk();
}

void Vs1001::NextSineChunk() {
    StartPiece(segmentRate_, kSineChunk);
    if (piece_.sound) {
        sound_->Sine(sineSample_, kSineChunk, sinePeriod_, segmentRate_, regs_[kVol],
                     (regs_[kMode] & kModeBass) != 0);
    }
    sineSample_ += kSineChunk;
}

void Vs1001::OnPieceEnd() {
    TakeOwedTransfers();
    Deliver(piece_.end);
    segmentSamples_ += static_cast<uint64_t>(piece_.frames);
    if (!sine_) {
        decodedBase_ += piece_.end - piece_.start;
    }
    lastEnd_ = board_.Now();
    playing_ = false;
    if (sine_) {
        NextSineChunk();
    } else {
        Advance();
    }
    UpdateLines();
}

void Vs1001::Deliver(Time t) {
    if (!playing_ || !piece_.sound || !sound_->HasSinks()) {
        return;
    }
    int played = piece_.frames;
    if (t < piece_.end) {
        const __int128 elapsed = static_cast<__int128>(t - segmentStart_) * piece_.rate / kSecond;
        played = static_cast<int>(std::clamp<__int128>(
            elapsed - static_cast<__int128>(segmentSamples_), 0, piece_.frames));
    }
    if (played <= piece_.delivered) {
        return;
    }
    sound_->Play(SegmentTime(segmentSamples_ + static_cast<uint64_t>(piece_.delivered)),
                 piece_.rate, piece_.delivered, played - piece_.delivered,
                 piece_.delivered > 0 || piece_.follows);
    piece_.delivered = played;
}

void Vs1001::StopPiece() {
    board_.Events().Cancel(pieceEvent_);
    pieceEvent_ = 0;
    playing_ = false;
    lastEnd_ = -1;
}

// ---------------------------------------------------------------- reset, faults, lines

void Vs1001::BeginReset() {
    TakeOwedTransfers();
    Deliver(board_.Now());
    StopPiece();
    sine_ = false;
    head_ = count_ = 0;
    need_ = 1;
    locked_ = false;
    header_ = 0;
    audata_ = 0;
    decodedBase_ = 0;
    sound_->Restart();
    resetting_ = true;
    if (board_.Now() >= failResetsFrom_) {
        hung_ = true;
    } else {
        board_.Events().Reschedule(&resetEvent_, board_.Now() + kResetTime,
                                   "VS1001 software reset done", [this] {
                                       resetEvent_ = 0;
                                       EndReset();
                                   });
    }
    UpdateLines();
}

void Vs1001::EndReset() {
    resetting_ = false;
    regs_[kMode] &= static_cast<uint16_t>(~kModeReset);
    Advance();
}

void Vs1001::StallFrom(Time t) {
    stallFrom_ = t;
    board_.Events().Reschedule(&stallEvent_, std::max(t, board_.Now()), "VS1001 stalls", [this] {
        stallEvent_ = 0;
        TakeOwedTransfers();
        stalled_ = true;
        UpdateLines();
    });
}

void Vs1001::FailResetsFrom(Time t) {
    failResetsFrom_ = t;
}

void Vs1001::UpdateLines() {
    const bool dreq = !stalled_ && !resetting_ && kFifoBytes - count_ >= kRequestRoom;
    if (dreq != dreq_) {
        dreq_ = dreq;
        pio_.Drive(pio::kDrq0, dreq);
    }
}

void Vs1001::TakeOwedTransfers() {
    pio_.SyncInput(pio::kDrq0);
}

// ---------------------------------------------------------------- sound

void Vs1001::AddSink(SoundSink* sink) {
    sound_->AddSink(sink);
}

void Vs1001::RemoveSink(SoundSink* sink) {
    sound_->RemoveSink(sink);
}

void Vs1001::SetSoundThreads(int threads) {
    if (threads != sound_->Threads() && !sound_->HasSinks()) {
        sound_ = std::make_unique<SoundPipeline>(threads);
    }
}

void Vs1001::FinishSound() {
    Deliver(board_.Now());
    sound_->Finish(board_.Now());
}

} // namespace board
