#include "sim/sound/LiveSound.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

namespace sim {

namespace {
constexpr size_t kFrameBytes = 2 * sizeof(int16_t);
// ALSA reports every failed probe of its configuration (eight lines on a machine without a
// sound card) through a printer of its own, to the error stream. SDL loads the library at run
// time; it is loaded here first, if it is there at all, and given a printer that prints nothing.
using AlsaErrorPrinter = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);

void AlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
    if (alsa == nullptr) {
        return;
    }
    using SetPrinter = int (*)(AlsaErrorPrinter);
    if (auto set = reinterpret_cast<SetPrinter>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(AlsaQuiet);
    }
    // The library stays loaded, so the printer stays set when SDL opens it.
}

} // namespace

LiveSound::Plan LiveSound::PlanQueue(size_t queued, size_t frames, bool silence) {
    Plan plan{0, 0};
    if (silence) {
        plan.take = queued >= kTarget ? 0 : std::min(frames, kTarget - queued);
        return plan;
    }
    if (queued < kLow) {
        plan.preroll = kTarget - queued;
        queued = kTarget;
    }
    plan.take = queued >= kMaxQueued ? 0 : std::min(frames, kMaxQueued - queued);
    return plan;
}

LiveSound::LiveSound(std::chrono::milliseconds retryEvery)
    : stream_([this](const int16_t* s, size_t n, bool silence) { Queue(s, n, silence); }),
      retryEvery_(retryEvery) {}

LiveSound::~LiveSound() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (retry_.joinable()) {
        retry_.join();
    }
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

uint32_t LiveSound::OpenDevice(std::string* error) {
    SDL_AudioSpec want{};
    want.freq = Resample44k::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    const uint32_t device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // SDL converts
    if (device == 0) {
        *error = SDL_GetError();
        return 0;
    }
    SDL_PauseAudioDevice(device, 0);
    return device;
}

bool LiveSound::Open(std::string* error) {
    SilenceAlsa();
    // SDL's audio brings its event loop, which would take SIGINT and SIGTERM for a quit event
    // that no front end without a window reads: the program could not be ended with kill. Ctrl-C
    // is the session's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = SDL_GetError();
        return false; // no driver at all: nothing to try again
    }
    sdlStarted_ = true;
    std::string why;
    const uint32_t device = OpenDevice(&why);
    {
        std::lock_guard lock(mutex_);
        device_ = device;
        everOpened_ = device != 0;
        why_ = why;
    }
    retry_ = std::thread([this] { Retry(); });
    if (device == 0) {
        *error = why;
        return false;
    }
    return true;
}

bool LiveSound::GoneLocked() const {
    return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

// Every retryEvery_: a device that stopped is closed, and without a device one is opened (the
// mutex let go meanwhile: an open may take its time; the sound meanwhile is dropped).
void LiveSound::Retry() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, retryEvery_, [this] { return stopping_; })) {
        if (GoneLocked()) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (device_ != 0) {
            continue;
        }
        lock.unlock();
        std::string why;
        const uint32_t device = OpenDevice(&why);
        lock.lock();
        if (stopping_) {
            if (device != 0) {
                SDL_CloseAudioDevice(device);
            }
            break;
        }
        if (device != 0) {
            device_ = device;
            everOpened_ = true;
            ++reopened_;
        } else {
            why_ = why;
        }
    }
}

bool LiveSound::Retrying() const {
    std::lock_guard lock(mutex_);
    return sdlStarted_ && (device_ == 0 || GoneLocked());
}

std::string LiveSound::DriverName() const {
    const char* name = sdlStarted_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "";
}

std::string LiveSound::Status() const {
    std::lock_guard lock(mutex_);
    if (device_ != 0 && !GoneLocked()) {
        return "sound: " + DriverName();
    }
    if (everOpened_) {
        return "sound: device lost, retrying";
    }
    return "no sound device (" + why_ + "), retrying";
}

uint64_t LiveSound::Reopened() const {
    std::lock_guard lock(mutex_);
    return reopened_;
}

void LiveSound::Play(const board::SoundBlock& block) {
    stream_.Play(block);
}

void LiveSound::Queue(const int16_t* samples, size_t frames, bool silence) {
    std::lock_guard lock(mutex_);
    if (device_ == 0 || GoneLocked()) {
        return; // no device: the sound is lost until one opens
    }
    const size_t queued = SDL_GetQueuedAudioSize(device_) / kFrameBytes;
    const Plan plan = PlanQueue(queued, frames, silence);
    if (plan.preroll > 0) {
        const std::vector<int16_t> zeros(2 * plan.preroll, 0);
        SDL_QueueAudio(device_, zeros.data(), static_cast<Uint32>(plan.preroll * kFrameBytes));
    }
    if (plan.take > 0) {
        SDL_QueueAudio(device_, samples, static_cast<Uint32>(plan.take * kFrameBytes));
    }
    if (!silence) {
        dropped_ += frames - plan.take;
    }
}

} // namespace sim
