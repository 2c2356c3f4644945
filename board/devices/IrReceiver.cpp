#include "IrReceiver.h"

#include "../Board.h"
#include "../peripherals/Pio.h"

#include <algorithm>

namespace board {

uint64_t SeededRandom::Next() {
    // splitmix64: small, fast, and the same sequence everywhere.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int64_t SeededRandom::Between(int64_t low, int64_t high) {
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<int64_t>(Next() % span);
}

IrReceiver::IrReceiver(Board& board, Pio& pio, uint64_t seed)
    : board_(board), pio_(pio), random_(seed) {}

void IrReceiver::AddPulse(Time from, Time to) {
    from = std::max(from, board_.Now());
    if (to <= from) {
        return;
    }
    changes_.emplace(from, +1);
    changes_.emplace(to, -1);
    Schedule();
}

void IrReceiver::Send(Time start, const std::vector<Time>& marksAndSpaces) {
    Time t = start;
    for (size_t i = 0; i < marksAndSpaces.size(); ++i) {
        const Time length = marksAndSpaces[i];
        if (i % 2 == 0) {
            Time from = t, to = t + length;
            if (distort_) {
                from += random_.Between(0, kStartJitter);
                to += random_.Between(kMinStretch, kMaxStretch);
            }
            AddPulse(from, to);
        }
        t += length;
    }
}

void IrReceiver::Raw(Time start, const std::vector<Time>& pulsesAndSpaces) {
    Time t = start;
    for (size_t i = 0; i < pulsesAndSpaces.size(); ++i) {
        if (i % 2 == 0) {
            AddPulse(t, t + pulsesAndSpaces[i]);
        }
        t += pulsesAndSpaces[i];
    }
}

void IrReceiver::Noise(Time start, Time length) {
    if (length <= 0) {
        return;
    }
    start = std::max(start, board_.Now());
    if (noiseEvent_ != 0 && start <= noiseEnd_) {
        noiseEnd_ = std::max(noiseEnd_, start + length); // the burst under way goes on longer
        return;
    }
    bursts_.emplace_back(start, start + length);
    std::sort(bursts_.begin(), bursts_.end());
    if (noiseEvent_ == 0) {
        StartBurst();
    }
}

void IrReceiver::StartBurst() {
    // The earliest burst not yet begun, with every burst overlapping it.
    noiseAt_ = bursts_.front().first;
    noiseEnd_ = bursts_.front().second;
    size_t used = 1;
    while (used < bursts_.size() && bursts_[used].first <= noiseEnd_) {
        noiseEnd_ = std::max(noiseEnd_, bursts_[used].second);
        ++used;
    }
    bursts_.erase(bursts_.begin(), bursts_.begin() + static_cast<std::ptrdiff_t>(used));
    board_.Events().Reschedule(&noiseEvent_, noiseAt_, "infrared noise", [this] { NextNoise(); });
}

void IrReceiver::NextNoise() {
    noiseEvent_ = 0;
    const Time pulse = random_.Between(kNoiseMinPulse, kNoiseMaxPulse);
    AddPulse(noiseAt_, std::min(noiseAt_ + pulse, noiseEnd_));
    noiseAt_ += pulse + random_.Between(kNoiseMinGap, kNoiseMaxGap);
    // A burst that began meanwhile joins this one.
    while (!bursts_.empty() && bursts_.front().first <= noiseEnd_) {
        noiseEnd_ = std::max(noiseEnd_, bursts_.front().second);
        bursts_.erase(bursts_.begin());
    }
    if (noiseAt_ < noiseEnd_) {
        board_.Events().Reschedule(&noiseEvent_, noiseAt_, "infrared noise",
                                   [this] { NextNoise(); });
    } else if (!bursts_.empty()) {
        StartBurst();
    }
}

void IrReceiver::Schedule() {
    if (changes_.empty()) {
        board_.Events().Cancel(event_);
        event_ = 0;
        return;
    }
    board_.Events().Reschedule(&event_, changes_.begin()->first, "infrared edge",
                               [this] { OnChange(); });
}

void IrReceiver::OnChange() {
    event_ = 0;
    const bool before = Output();
    const Time now = board_.Now();
    while (!changes_.empty() && changes_.begin()->first <= now) {
        lit_ += changes_.begin()->second;
        changes_.erase(changes_.begin());
    }
    const bool after = Output();
    if (after != before) {
        ++edgeCount_;
        if (edges_.size() < kHistory) {
            edges_.push_back(IrEdge{now, after});
        }
        // The edge logic: one request pulse per output edge, in either direction. The channel
        // first makes what it owes (an edge it latched while busy) before this one comes.
        pio_.SyncInput(pio::kDrq1);
        pio_.Pulse(pio::kDrq1);
    }
    Schedule();
}

} // namespace board
