#include "LiveSound.h"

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

LiveSound::LiveSound()
    : stream_([this](const int16_t* s, size_t n, bool silence) { Queue(s, n, silence); }) {}

LiveSound::~LiveSound() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
    }
    if (sdlStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool LiveSound::Open(std::string* error) {
    SilenceAlsa();
    // SDL's audio brings its event loop, which would take SIGINT and SIGTERM for a quit event
    // that no front end without a window reads: the program could not be ended with kill. Ctrl-C
    // is the session's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    SDL_AudioSpec want{};
    want.freq = Resample44k::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // SDL converts if it must
    if (device_ == 0) {
        *error = SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

std::string LiveSound::DriverName() const {
    const char* name = sdlStarted_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "";
}

bool LiveSound::Lost() const {
    return device_ == 0 || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

void LiveSound::Play(const board::SoundBlock& block) {
    stream_.Play(block);
}

void LiveSound::Queue(const int16_t* samples, size_t frames, bool silence) {
    if (device_ == 0) {
        return;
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
