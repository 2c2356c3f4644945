#include "Resample44k.h"

#include <soxr.h>

#include <algorithm>

namespace sim {

Resample44k::~Resample44k() {
    if (soxr_ != nullptr) {
        soxr_delete(soxr_);
    }
}

uint64_t Resample44k::FrameAt(board::Time t) {
    if (t <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(static_cast<__int128>(t) * kRate / board::kSecond);
}

void Resample44k::Emit(const int16_t* samples, size_t frames, bool silence) {
    if (frames == 0) {
        return;
    }
    frames_ += frames;
    output_(samples, frames, silence);
}

void Resample44k::Silence(uint64_t frames) {
    static const std::vector<int16_t> zeros(2 * 4096, 0);
    while (frames > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, 4096));
        Emit(zeros.data(), n, true);
        frames -= n;
    }
}

void Resample44k::Drain() {
    if (soxr_ != nullptr) {
        buffer_.resize(2 * 4096);
        for (;;) {
            size_t done = 0;
            soxr_process(soxr_, nullptr, 0, nullptr, buffer_.data(), 4096, &done);
            if (done == 0) {
                break;
            }
            Emit(buffer_.data(), done);
        }
        soxr_delete(soxr_);
        soxr_ = nullptr;
    }
    rate_ = 0;
}

void Resample44k::SilenceUntil(board::Time t) {
    Drain();
    const uint64_t target = FrameAt(t);
    if (target > frames_) {
        Silence(target - frames_);
    }
}

void Resample44k::Play(const board::SoundBlock& block) {
    if (block.frames == 0 || block.rate <= 0) {
        return;
    }
    if (!block.follows || block.rate != rate_) {
        SilenceUntil(block.start);
        rate_ = block.rate;
        if (rate_ != kRate) {
            const soxr_io_spec_t io = [] {
                soxr_io_spec_t formats = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
                formats.flags |= SOXR_NO_DITHER;
                return formats;
            }();
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
            soxr_error_t error = nullptr;
            soxr_ = soxr_create(rate_, kRate, 2, &error, &io, &quality, &runtime);
            if (error != nullptr) {
                soxr_ = nullptr;
            }
        }
    }
    if (rate_ == kRate) {
        Emit(block.samples, block.frames);
        return;
    }
    if (soxr_ == nullptr) {
        Silence(block.frames * kRate / static_cast<uint64_t>(rate_)); // no resampler: keep time
        return;
    }
    const size_t room = block.frames * kRate / static_cast<size_t>(rate_) + 64;
    buffer_.resize(2 * room);
    size_t taken = 0;
    do {
        size_t used = 0, done = 0;
        if (soxr_process(soxr_, block.samples + 2 * taken, block.frames - taken, &used,
                         buffer_.data(), room, &done) != nullptr) {
            break;
        }
        Emit(buffer_.data(), done);
        taken += used;
        if (used == 0 && done == 0) {
            break;
        }
    } while (taken < block.frames);
}

} // namespace sim
