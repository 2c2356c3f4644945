// The controller's programmable I/O block: 32 pins in two halves, each with a mode, a direction
// and a data register (ports 0xFF70..0xFF7A), and the board's wiring of the hardware API's pin
// numbers to PIO bits.
//
// Implements the four pin kinds of the mode and direction bits: mode 0 direction 0 the pin's
// peripheral function (DMA request, chip select, timer output), mode 0 direction 1 an input with
// the pin's pull, mode 1 direction 0 an output driving the data latch, mode 1 direction 1 an input
// without pull. Reading the data register gives every pin's level: an output its latch, an input
// the level a device drives, else its pull. Devices drive input levels (Drive, Release) and watch
// pins (Watch): a watcher is called at the virtual time of the change whenever the pin's level
// or its kind changes. Level changes are recorded as pin edges (the latest ones, bounded) and
// can be streamed to a VCD file as they happen.
// A device that changes a request line from one of its own events calls SyncInput first, so
// that the peripheral reading the line (a DMA channel) makes what it owes up to now while the
// device is still in the state those transfers met.
//
// Left out: the real chip's fixed pull direction per pin. Here each pin has a pull that the
// hardware API's pin-mode service chooses (up for mode 2, down for mode 3); it starts as a
// pull-up. An input without pull that no device drives floats; it reads high.
// Where the data sheet leaves the reset state to the BIOS: every pin starts in its peripheral
// function (mode 0, direction 0) with its latch low, so chip selects and DMA requests work.
// A pin in its peripheral function reads the level a device drives, else the level the
// peripheral gives it (SetFunctionLevel): high by default (chip selects are inactive high),
// low for the DMA request inputs PIO 12 and 13 (no device, no request).
#pragma once

#include "../core/Bus.h"
#include "../core/Time.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace board {

class Board;

inline constexpr const char* kPioName = "pio";

// The board's wiring: hardware-API pin number -> PIO register bit (-1: not brought out).
struct ApiPin {
    int apiPin;
    int pioBit;
    const char* use;
};
inline constexpr std::array<ApiPin, 14> kApiPins = {{
    {0, 13, "DRQ1, infrared receiver"},
    {1, 12, "DRQ0, decoder data request"},
    {2, 2, "PCS6, left LCD controller"},
    {3, 3, "PCS5, right LCD controller"},
    {4, -1, "not wired"},
    {5, -1, "not wired"},
    {6, -1, "not wired"},
    {7, -1, "not wired"},
    {8, -1, "not wired"},
    {9, 21, "decoder SO (input)"},
    {10, 20, "decoder xCS (output)"},
    {11, 27, "decoder SCLK (output)"},
    {12, 28, "decoder SI (output)"},
    {13, 10, "TMROUT0, backlight"},
}};
// The PIO bit of an API pin, or -1.
int PioBitOfApiPin(int apiPin);

// PIO bits of the pins with a fixed use on this board.
namespace pio {
constexpr int kDrq0 = 12;
constexpr int kDrq1 = 13;
constexpr int kPcs6 = 2;
constexpr int kPcs5 = 3;
constexpr int kTimerOut0 = 10;
constexpr int kDecoderXcs = 20;
constexpr int kDecoderSo = 21;
constexpr int kDecoderSclk = 27;
constexpr int kDecoderSi = 28;
} // namespace pio

struct PinEdge {
    Time time;
    int bit;
    bool level;
};

class Pio : public PortDevice {
public:
    static constexpr uint16_t kFirstPort = 0xFF70;
    static constexpr uint16_t kLastPort = 0xFF7B;
    static constexpr uint16_t kMode0 = 0xFF70, kDirection0 = 0xFF72, kData0 = 0xFF74;
    static constexpr uint16_t kMode1 = 0xFF76, kDirection1 = 0xFF78, kData1 = 0xFF7A;

    enum class Kind { kFunction, kInputPull, kOutput, kInputFloating };
    enum class Pull { kUp, kDown };
    using Watcher = std::function<void(int bit)>;

    // Edges kept in memory: at least this many of the latest.
    static constexpr size_t kEdgesKept = 1 << 16;
    static constexpr Time kVcdPulse = kMicrosecond;

    explicit Pio(Board& board);
    void Install();

    // ---- registers as 32-bit values (pins 16..31 in the upper half)
    uint32_t Mode() const { return mode_; }
    uint32_t Direction() const { return direction_; }
    uint32_t Latch() const { return data_; }
    // Masked updates of one register each, as the register writes do them.
    void SetMode(uint32_t mask, uint32_t value);
    void SetDirection(uint32_t mask, uint32_t value);
    void SetLatch(uint32_t mask, uint32_t value);
    // Mode and direction of the masked pins together, in one step (as a service of the
    // platform leaves them; no pin passes through another kind on the way).
    void SetKind(uint32_t mask, Kind kind);
    void SetPull(int bit, Pull pull);

    // ---- pins
    Kind KindOf(int bit) const;
    bool IsFunction(int bit) const { return KindOf(bit) == Kind::kFunction; }
    bool Level(int bit) const { return (levels_ >> bit) & 1u; }
    uint32_t Levels() const { return levels_; }
    // A device drives the pin's input level, or lets go of it.
    void Drive(int bit, bool level);
    void Release(int bit);
    // One short high pulse driven on the pin at this instant (a request edge).
    void Pulse(int bit);
    // The level a peripheral function gives the pin while it is in that function.
    void SetFunctionLevel(int bit, bool level);

    void Watch(int bit, Watcher watcher) { watchers_.push_back({bit, std::move(watcher)}); }
    // The peripheral that reads the pin as its input (a DMA request) registers how it brings
    // itself up to now; a device calls SyncInput before it changes the line from its own event.
    void SetInputSync(int bit, std::function<void()> sync) { syncs_[bit] = std::move(sync); }
    void SyncInput(int bit) {
        if (syncs_[bit]) {
            syncs_[bit]();
        }
    }

    // The latest level changes (kept while recording is on, the default): at least the last
    // kEdgesKept of them, in time order.
    const std::vector<PinEdge>& Edges() const { return edges_; }
    void SetRecording(bool on) { recording_ = on; }
    // Streams the pins to a VCD file for a waveform viewer: the levels as of now, then every
    // change as it happens. A level a pin holds for no time (a request pulse, a DMA run that
    // raises and drops DREQ at one instant) is drawn kVcdPulse wide, or up to the pin's next
    // change if that comes sooner, so that the viewer shows it; the board's timing is not
    // touched. The caller owns the file (and sees its write errors).
    void StartVcd(std::FILE* out);
    // Ends the stream at time end (the last timestamp); the file stays open.
    void EndVcd(Time end);

    uint16_t ReadPort(uint16_t port, bool word) override;
    void WritePort(uint16_t port, uint16_t value, bool word) override;

private:
    // Every pin's level from the registers and the drivers.
    uint32_t ComputeLevels() const;
    // Derives the pins' levels; records edges and tells the watchers of every pin whose level
    // or kind changed.
    void UpdateLines();
    void Record(int bit, bool level);
    // The VCD side of a change: held back when the pin changed at this instant already.
    void VcdChange(int bit, bool level, Time now);
    void VcdWrite(int bit, bool level, Time at);
    // Writes the held levels due by t, in time order.
    void VcdFlush(Time t);

    Board& board_;
    uint32_t mode_ = 0, direction_ = 0, data_ = 0;
    uint32_t pullDown_ = 0;    // bit set: the pin's pull is down
    uint32_t driven_ = 0;      // bit set: a device drives the pin
    uint32_t drivenLevel_ = 0; // the level it drives
    uint32_t functionLevel_ = 0;
    uint32_t levels_ = 0;
    uint32_t seenMode_ = 0, seenDirection_ = 0; // the kinds the watchers were last told of
    bool updating_ = false, again_ = false;
    // A deque, so that a watcher that adds a watcher does not move the one being called.
    std::deque<std::pair<int, Watcher>> watchers_;
    std::array<std::function<void()>, 32> syncs_;
    std::vector<PinEdge> edges_;
    bool recording_ = true;
    std::FILE* vcd_ = nullptr;
    Time vcdLast_ = 0;
    struct VcdHeld {
        Time at = 0;
        bool level = false;
        bool held = false;
    };
    std::array<Time, 32> vcdChanged_{}; // when each pin's last change was written
    std::array<VcdHeld, 32> vcdHeld_{};
    int vcdHeldCount_ = 0;
};

} // namespace board
