// The virtual board: the SC12 controller's core (clock, events, I/O space, memory, interrupt
// controller and vector table) with its peripherals and the devices wired to it.
//
// One host thread runs the firmware; the board answers its doorway calls (src/platform). Virtual
// time moves only at those calls: a port access costs a bus cycle, a service call or a clock read
// a little, a kernel sleep its length, an idle step up to the next event. Events that come due
// on the way run in time order, and a pending interrupt is taken at the call when the firmware
// has not masked interrupts: its handler runs to completion with interrupts masked.
//
// The firmware's own computation between two calls is charged as work (CPU_Work: clocks it
// estimates for what it did). The board keeps the work as a debt and pays it, moving time and
// running what comes due, before it answers the next call; a debt that reaches a quantum is paid
// at once, so a long computation without a call takes a due interrupt at most a quantum late (a
// quantum keeper, as loosely timed transaction-level models have). No instruction is timed: the
// work is what the firmware's primitives say they cost.
//
// The doorway's common case, a port access or a short advance with nothing due on the way (no
// event, no time limit, no pace, no interrupt request), only moves the clock: it is inline and
// reaches no std::function, so a firmware that polls or redraws in a loop costs the host a few
// nanoseconds per access. A byte written to a port that a device takes as a store (Bus::Sink:
// the LCD's display RAM) is stored by the board itself on that path, without a call of the
// device. Wait states are asked of their source once per block of 256 ports and kept until the
// source says they changed.
//
// A run ends when the firmware returns, when it aborts, when the time limit is reached, or on a
// fatal board fault; the last three leave the firmware's stack through Halt().
#pragma once

#include "core/Bus.h"
#include "core/Console.h"
#include "core/InterruptController.h"
#include "core/Memory.h"
#include "core/Reports.h"
#include "core/Scheduler.h"
#include "core/Time.h"

#include "../src/platform/cpu.h"

#include <csetjmp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace board {

// What a service call (software interrupt) saw and answered.
struct ServiceCall {
    Time time;
    uint8_t number;
    CPU_REGS in;
    CPU_REGS out;
};

// kQuit: the user closed the interactive front end.
enum class StopReason { kReturned, kAborted, kTimeLimit, kFault, kExited, kQuit };

class Board {
public:
    // Bus cycle of one port access (80186 at 20 MHz: four clocks), without wait states.
    static constexpr Time kPortCycle = 200 * kNanosecond;
    static constexpr Time kServiceCost = 5 * kMicrosecond;
    static constexpr Time kClockReadCost = 1 * kMicrosecond;
    // One iteration of the firmware's busy-wait loop: 22 clocks at 20 MHz.
    static constexpr Time kSpinIteration = 1100 * kNanosecond;
    // A clock of the 80C186 at 20 MHz, the unit of the firmware's work.
    static constexpr Time kClock = 50 * kNanosecond;
    // The most work kept as a debt before it is paid without waiting for a doorway call.
    static constexpr Time kWorkQuantum = 1 * kMillisecond;

    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // The board the doorway talks to (one at a time).
    static Board* Current() { return current_; }
    static void SetCurrent(Board* board) { current_ = board; }

    // ---- time
    Time Now() const { return now_; }
    const Time* NowPointer() const { return &now_; }
    Scheduler& Events() { return scheduler_; }
    // Moves virtual time forward by dt (or to t), running the events on the way; the work
    // owed is paid first.
    void Advance(Time dt) {
        PayDebt();
        MoveTo(now_ + (dt < 0 ? 0 : dt));
    }
    void RunUntil(Time t) {
        PayDebt();
        MoveTo(t < now_ ? now_ : t);
    }
    // Moves to the next event (the firmware waits for an interrupt or a device).
    void Idle();

    // ---- the firmware's own work
    // Adds the time of work the firmware did (CPU_Work) to the debt; a debt of a quantum or
    // more is paid at once.
    void Work(Time t) {
        debt_ += t;
        if (debt_ >= kWorkQuantum) [[unlikely]] {
            PayDebt();
        }
    }
    // Moves time by the work owed, running what comes due and taking interrupts on the way.
    void PayDebt() {
        if (debt_ != 0) {
            const Time t = now_ + debt_;
            debt_ = 0;
            MoveTo(t);
        }
    }
    Time Debt() const { return debt_; }
    // Stops the run when virtual time reaches t.
    void SetTimeLimit(Time t) {
        stopAt_ = t;
        NoteHorizon();
    }
    Time TimeLimit() const { return stopAt_; }
    // Real-time pace: called before a jump of virtual time with the target; it may wait for the
    // wall clock and turn host input into events (which may shorten the jump). With every = 0
    // it is called before each jump; else only before a jump whose target lies at least every
    // past the target of its last call (the first jump always), which spares a busy firmware a
    // call at each port access.
    void SetPacer(std::function<void(Time target)> pacer, Time every = 0) {
        pacer_ = std::move(pacer);
        paceEvery_ = every;
        paceNext_ = pacer_ ? kNoPaceYet : kNever;
        NoteHorizon();
    }
    // Calendar seconds at power-on.
    void SetCalendarBase(uint32_t seconds) { calendarBase_ = seconds; }
    uint32_t CalendarSeconds() const;

    // ---- processor
    Bus& Io() { return bus_; }
    Memory& Ram() { return memory_; }
    InterruptController& Pic() { return pic_; }
    CPU_HANDLER Vector(uint8_t type) const { return vectors_[type]; }
    void SetVector(uint8_t type, CPU_HANDLER handler) { vectors_[type] = handler; }
    bool InterruptsEnabled() const { return interruptsEnabled_; }
    void SetInterruptsEnabled(bool on);
    // Takes pending interrupts while they are not masked.
    void DeliverInterrupts();
    void DeliverInterruptsIfAsked() {
        if (interruptsEnabled_ && pic_.Asked()) {
            DeliverInterrupts();
        }
    }
    // The board's own handler for the controller's interrupt types: non-specific EOI.
    static void DefaultHandler();

    // A port access starts once the work owed is paid, and takes its bus cycle.
    uint8_t InByte(uint16_t port) {
        PayDebt();
        const auto v = static_cast<uint8_t>(bus_.Read(port, false));
        PortCost(port);
        return v;
    }
    uint16_t InWord(uint16_t port) {
        PayDebt();
        const uint16_t v = bus_.Read(port, true);
        PortCost(port);
        return v;
    }
    void OutByte(uint16_t port, uint8_t value) {
        // A byte for a device's sink (Bus::Sink) with nothing due by the end of its bus cycle,
        // the work owed included: a store and the clock, as the device and PortCost would make
        // it.
        if (ByteSink* sink = bus_.Sink(port); sink != nullptr && sink->next != sink->end) {
            const Time wait = waitOfBlock_[port >> 8];
            const Time t = now_ + debt_ + kPortCycle + wait;
            if (wait != kWaitUnknown && t < scheduler_.Until() &&
                !(interruptsEnabled_ && pic_.Asked())) {
                *sink->next++ = value;
                now_ = t;
                debt_ = 0;
                return;
            }
        }
        OutByteThroughBus(port, value);
    }
    // OutByte through the bus and PortCost (out of line, so that the store's path needs no
    // registers saved).
    [[gnu::noinline]] void OutByteThroughBus(uint16_t port, uint8_t value) {
        PayDebt();
        bus_.Write(port, value, false);
        PortCost(port);
    }
    void OutWord(uint16_t port, uint16_t value) {
        PayDebt();
        bus_.Write(port, value, true);
        PortCost(port);
    }
    // Extra bus time per access for a port (the wait states of its chip select). The source
    // answers alike for every port of a block of 256 (a chip select's range); its answers are
    // kept until WaitStatesChanged.
    void SetWaitStateSource(std::function<Time(uint16_t port)> source) {
        waitStates_ = std::move(source);
        WaitStatesChanged();
    }
    // The source's answers may have changed (a chip-select register was written).
    void WaitStatesChanged();

    // ---- software interrupts
    using Service = std::function<void(CPU_REGS&)>;
    void SetService(uint8_t number, Service service) { services_[number] = std::move(service); }
    void CallService(uint8_t number, CPU_REGS& regs);
    // The record of every service call (on by default; a long run with it grows by some tens of
    // megabytes an hour, so the program turns it off).
    const std::vector<ServiceCall>& ServiceCalls() const { return serviceCalls_; }
    void SetServiceRecording(bool on) { recordServices_ = on; }

    // ---- far memory seen by the firmware
    FARPTR FarAlloc(uint32_t bytes);
    void FarFree(FARPTR block);
    uint8_t* FarBytes(FARPTR p, uint32_t length);
    // The far address kept for one of the firmware's static objects (the same for the board's
    // lifetime; the first request places it in the data region below the heap).
    FARPTR FarStatic(const void* object, uint32_t bytes);

    // ---- the firmware's malloc family: blocks of the far heap, reached by host pointers into
    // the board's memory, so the heap limit bounds them as it bounds far allocation
    void* HeapAlloc(size_t bytes);
    // Frees a block of HeapAlloc (null is ignored); anything else is a fault.
    void HeapFree(void* block);
    void* HeapRealloc(void* block, size_t bytes);

    // ---- console
    Console& Con() { return console_; }
    void ConsoleWrite(Console::Stream stream, std::string_view text) {
        console_.Write(now_, stream, text);
    }

    // ---- reports and the end of a run
    // Firmware misuse (a fault) or a feature the board leaves out (not modelled), printf-style;
    // see core/Reports.h. A fault is fatal when strict faults are on.
    void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Fault(const std::string& message) { Fault("%s", message.c_str()); }
    void NotModelled(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The answer to a service call whose AH the model does not know: reported as not
    // modelled, carry set.
    void ServiceNotModelled(const char* service, CPU_REGS& regs);
    const std::vector<std::string>& Faults() const { return reports_.Faults(); }
    Reports& Reported() { return reports_; }
    const Reports& Reported() const { return reports_; }
    void SetStrictFaults(bool strict) { strictFaults_ = strict; }
    [[noreturn]] void Halt(StopReason reason);
    // The firmware ends itself with an exit status (kExited).
    [[noreturn]] void Exit(int status);
    int ExitStatus() const { return exitStatus_; }
    // Runs firmware code on this board until it returns or the run is halted.
    StopReason Run(const std::function<void()>& firmware);
    StopReason LastStop() const { return lastStop_; }
    // Whether firmware code runs on this board now (Halt may be called only then).
    bool Running() const { return haltTarget_ != nullptr; }

    // ---- models owned by the board (peripherals, devices, services)
    template <class T> T* Add(std::unique_ptr<T> model) {
        T* raw = model.get();
        models_.push_back(std::shared_ptr<void>(std::move(model)));
        return raw;
    }
    // The same, also findable by name (for tests, front ends and models that watch each other).
    template <class T> T* Add(std::unique_ptr<T> model, const std::string& name) {
        T* raw = Add(std::move(model));
        named_[name] = NamedModel{raw, &typeid(T)};
        return raw;
    }
    // A named model, or null when there is none of that name and type.
    template <class T> T* Find(const std::string& name) const {
        auto it = named_.find(name);
        if (it == named_.end() || *it->second.type != typeid(T)) {
            return nullptr;
        }
        return static_cast<T*>(it->second.model);
    }

private:
    static constexpr Time kNoPaceYet = -1;
    static constexpr Time kWaitUnknown = -1;

    void PortCost(uint16_t port) {
        Time wait = waitOfBlock_[port >> 8];
        if (wait == kWaitUnknown) {
            wait = LearnWaitStates(port);
        }
        MoveTo(now_ + kPortCycle + wait);
    }
    // RunUntil for a target t >= now_; inline for the common case.
    void MoveTo(Time t) {
        if (t < scheduler_.Until()) {
            now_ = t;
            DeliverInterruptsIfAsked();
            return;
        }
        RunEventsUntil(t);
    }
    void NoteHorizon() { scheduler_.SetHorizon(stopAt_ < paceNext_ ? stopAt_ : paceNext_); }
    Time LearnWaitStates(uint16_t port);
    // RunUntil past the common case: events, pace and the time limit.
    void RunEventsUntil(Time t);
    // The physical address of a block of HeapAlloc; 0 when the pointer is no such block.
    uint32_t HeapBlock(const void* block);

    static Board* current_;

    Time now_ = 0;
    Time debt_ = 0; // work done and not yet paid in time (Work)
    Time stopAt_ = kNever;
    uint32_t calendarBase_ = 1767225600; // 2026-01-01 00:00:00 UTC
    std::function<void(Time)> pacer_;
    Time paceEvery_ = 0;
    Time paceNext_ = kNever; // the earliest target the pacer wants to see
    Scheduler scheduler_;
    Bus bus_;
    Memory memory_;
    InterruptController pic_;
    CPU_HANDLER vectors_[256] = {};
    bool interruptsEnabled_ = true;
    std::function<Time(uint16_t)> waitStates_;
    Time waitOfBlock_[256]; // per block of 256 ports, or kWaitUnknown
    std::map<uint8_t, Service> services_;
    std::vector<ServiceCall> serviceCalls_;
    bool recordServices_ = true;
    Console console_;
    Reports reports_;
    bool strictFaults_ = false;
    std::jmp_buf* haltTarget_ = nullptr;
    StopReason lastStop_ = StopReason::kReturned;
    int exitStatus_ = 0;
    std::vector<std::shared_ptr<void>> models_;
    std::map<const void*, std::pair<FARPTR, uint32_t>> statics_;
    struct NamedModel {
        void* model;
        const std::type_info* type;
    };
    std::map<std::string, NamedModel> named_;
};

} // namespace board
