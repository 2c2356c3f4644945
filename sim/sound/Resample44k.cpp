/*
 * Turns blocks of stereo sound at varying rates into one unbroken 44100 Hz stream, filling the
 * gaps between them with silence. Play asks the timeline where a block belongs; a block that opens
 * a new run first drains the old run and emits the gap, then goes through the resampler. The
 * timeline computes positions from frame counts alone, while the run makes the samples. Both use
 * Run44k::Length, which keeps the computed positions and the emitted frames in step.
 */
#include "sim/sound/Resample44k.h"

#include <soxr.h>

#include <algorithm>

namespace sim {

// ---------------------------------------------------------------- one run

Run44k::~Run44k() {
    if (soxr_ != nullptr) {
        soxr_delete(soxr_);
    }
}

uint64_t Run44k::Length(int rate, uint64_t frames) {
    if (rate == kRate || rate <= 0) {
        return rate == kRate ? frames : 0;
    }
    // libsoxr ends a drained run at its input over the ratio of input to output rate, rounded
    // to the nearest frame, in doubles as it computes it.
    const double ratio = static_cast<double>(rate) / kRate;
    // 1000 frames at 48000 give 918.75, so 919.
    return static_cast<uint64_t>(static_cast<double>(frames) / ratio + 0.5);
}

// A previous run must have been ended first: its resampler handle is overwritten here, not
// deleted.
void Run44k::Start(int rate) {
    rate_ = rate;
    in_ = out_ = 0;
    if (rate_ == kRate || rate_ <= 0) {
        return;
    }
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
        soxr_ = nullptr; // no resampler: the run is silence of its length
    }
}

void Run44k::Give(const int16_t* from, size_t frames, std::vector<int16_t>& out) {
    // Caps the run's output at the length its input so far allows; the inner min keeps the
    // unsigned subtraction from wrapping.
    const uint64_t room = Length(rate_, in_) - std::min(out_, Length(rate_, in_));
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, room));
    out.insert(out.end(), from, from + 2 * n);
    out_ += n;
}

void Run44k::Put(const int16_t* samples, size_t frames, std::vector<int16_t>& out) {
    if (rate_ <= 0 || frames == 0) {
        return;
    }
    // Counted before any output, since Give takes its room from in_, and even without a resampler,
    // so that End can pad the run to full length.
    in_ += frames;
    if (rate_ == kRate) {
        Give(samples, frames, out);
        return;
    }
    if (soxr_ == nullptr) {
        return;
    }
    const size_t room = frames * kRate / static_cast<size_t>(rate_) + 64;
    buffer_.resize(2 * room);
    size_t taken = 0;
    do {
        size_t used = 0, done = 0;
        if (soxr_process(soxr_, samples + 2 * taken, frames - taken, &used, buffer_.data(), room,
                         &done) != nullptr) {
            break;
        }
        Give(buffer_.data(), done, out);
        taken += used;
        // A call that neither takes nor gives anything would otherwise repeat forever.
        if (used == 0 && done == 0) {
            break;
        }
    } while (taken < frames);
}

void Run44k::End(std::vector<int16_t>& out) {
    if (rate_ <= 0) {
        return;
    }
    if (soxr_ != nullptr) {
        buffer_.resize(2 * 4096);
        for (;;) {
            size_t done = 0;
            // Null input tells soxr the run is over, so it releases the frames it still holds
            // back.
            soxr_process(soxr_, nullptr, 0, nullptr, buffer_.data(), 4096, &done);
            if (done == 0) {
                break;
            }
            Give(buffer_.data(), done, out);
        }
        soxr_delete(soxr_);
        soxr_ = nullptr;
    }
    const uint64_t length = Length(rate_, in_);
    if (out_ < length) {
        out.resize(out.size() + 2 * static_cast<size_t>(length - out_), 0);
    }
    rate_ = 0;
    in_ = out_ = 0;
}

// ---------------------------------------------------------------- the timeline

uint64_t Timeline44k::FrameAt(board::Time t) {
    if (t <= 0) {
        return 0;
    }
    // The product is formed in 128 bits so that a late time cannot overflow it; the division
    // rounds down.
    return static_cast<uint64_t>(static_cast<__int128>(t) * Run44k::kRate / board::kSecond);
}

Timeline44k::Place Timeline44k::Lay(const board::SoundBlock& block) {
    Place place;
    if (block.frames == 0 || block.rate <= 0) {
        return place;
    }
    if (!block.follows || block.rate != rate_) {
        place.fresh = true;
        // Must come before rate_ changes, as EndAt measures the old run with it. If that run ends
        // at frame 919 and the block starts at 0.03 s, frame 1323, the gap is 404; a block
        // starting earlier than 919 gets no gap and is laid at 919.
        place.gap = EndAt(block.start);
        rate_ = block.rate;
        runAt_ = end_;
    }
    // The start of the run, not of this block within it.
    place.at = runAt_;
    runIn_ += block.frames;
    return place;
}

uint64_t Timeline44k::EndAt(board::Time t) {
    const uint64_t before = End();
    // The end never moves back, even for a time already passed.
    end_ = std::max(before, FrameAt(t));
    rate_ = 0;
    runIn_ = 0;
    return end_ - before;
}

uint64_t Timeline44k::End() const {
    // Computed from the run's whole input, so rounding does not add up block by block.
    return rate_ != 0 ? runAt_ + Run44k::Length(rate_, runIn_) : end_;
}

// ---------------------------------------------------------------- the stream

void Resample44k::Emit(const int16_t* samples, size_t frames, bool silence) {
    if (frames > 0) {
        output_(samples, frames, silence);
    }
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
    if (run_.Running()) {
        buffer_.clear();
        run_.End(buffer_);
        Emit(buffer_.data(), buffer_.size() / 2);
    }
}

void Resample44k::SilenceUntil(board::Time t) {
    Drain();
    Silence(timeline_.EndAt(t));
}

void Resample44k::Play(const board::SoundBlock& block) {
    const Timeline44k::Place place = timeline_.Lay(block);
    if (block.frames == 0 || block.rate <= 0) {
        return;
    }
    if (place.fresh) {
        // The old run's tail has to go out before the gap, and its resampler be released before
        // Start makes another.
        Drain();
        Silence(place.gap);
        run_.Start(block.rate);
    }
    buffer_.clear();
    run_.Put(block.samples, block.frames, buffer_);
    Emit(buffer_.data(), buffer_.size() / 2);
}

} // namespace sim
