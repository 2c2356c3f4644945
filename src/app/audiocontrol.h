// The application's audio object: brings up the decoder and the stream buffer, restores the
// listener's volume, balance and bass boost, turns volume, balance and mute into the decoder's
// channel levels, stores every change into the settings, and draws the on-screen displays
// that confirm a change: the volume wedge, the balance scale, "Mute" and the bass-boost box.
#pragma once

#include <stdint.h>

class AudioControl {
public:
    // Initialises the decoder (12.288 MHz crystal) and the stream buffer (16 to 64 KB), then
    // applies the stored settings without a display. Nothing is drawn: the screen is not open.
    AudioControl();
    // Closes the decoder, then releases the stream buffer.
    ~AudioControl();

    // VOLUME (default 75), BALANCE (default 0, used as stored) and BASS_BOOST (default 0).
    void LoadSettings();

    // The low 8 bits of value, clamped to 0..100. With show set the volume wedge starts and
    // the screen is sent. Stores balance, bass boost and volume.
    int8_t SetVolume(int16_t value, bool show);
    int8_t Volume() const { return volume; }
    int8_t VolumeUp(int16_t n);
    int8_t VolumeDown(int16_t n);
    // To the next multiple of 5 up or down.
    int8_t StepVolumeUp();
    int8_t StepVolumeDown();

    // Both channels at their lowest level while set; not stored.
    void SetMute(bool on);
    bool Muted() const { return mute != 0; }

    // Clamped to -100..100 (negative: toward the left channel), stored at once.
    int8_t SetBalance(int16_t value, bool show);
    int8_t Balance() const { return (int8_t)balance; }
    int8_t BalanceUp(int16_t n);
    int8_t BalanceDown(int16_t n);
    int8_t StepBalanceRight();
    int8_t StepBalanceLeft();

    // The decoder's bass enhancer; stored at once.
    void SetBassBoost(bool on, bool show);
    bool BassBoost() const { return bassBoost != 0; }

    // Draws the displays that are due: each for 2 seconds of the calendar clock after its
    // change, "Mute" while muted and the drain runs. Does not send the screen.
    void ShowOsd();

private:
    AudioControl(const AudioControl&);
    AudioControl& operator=(const AudioControl&);

    void ApplyLevels();
    void DrawVolume();
    void DrawBalance();

    int8_t volume;
    int16_t balance;
    uint8_t mute;
    uint8_t bassBoost;
    uint32_t volumeChanged;
    uint32_t balanceChanged;
    uint32_t bassChanged;
};

// The audio object of the running program, set once during start-up.
extern AudioControl* audio;
