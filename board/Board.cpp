#include "Board.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace board {

Board* Board::current_ = nullptr;

Board::Board() : bus_(*this) {
    WaitStatesChanged();
    bus_.Map(InterruptController::kFirstPort, InterruptController::kLastPort, &pic_,
             "interrupt controller");
    for (uint8_t type : {0x08, 0x0A, 0x0B, 0x12, 0x13}) {
        vectors_[type] = &Board::DefaultHandler;
    }
}

Board::~Board() {
    if (current_ == this) {
        current_ = nullptr;
    }
}

uint32_t Board::CalendarSeconds() const {
    return calendarBase_ + static_cast<uint32_t>(now_ / kSecond);
}

void Board::RunEventsUntil(Time t) {
    bool limit = false;
    if (t >= stopAt_) {
        t = stopAt_ < now_ ? now_ : stopAt_;
        limit = true;
    }
    if (pacer_ && t >= paceNext_) {
        paceNext_ = paceEvery_ > 0 ? t + paceEvery_ : kNoPaceYet;
        NoteHorizon();
        pacer_(t);
    }
    for (;;) {
        Time next = scheduler_.NextTime();
        if (next > t) {
            break;
        }
        if (next > now_) {
            now_ = next;
        }
        Scheduler::Action action = scheduler_.PopDue(next);
        action();
        DeliverInterrupts();
    }
    if (now_ < t) {
        now_ = t;
    }
    if (limit) {
        Halt(StopReason::kTimeLimit);
    }
    DeliverInterruptsIfAsked();
}

void Board::Idle() {
    PayDebt();
    Time next = scheduler_.NextTime();
    if (next == kNever) {
        if (stopAt_ != kNever) {
            RunUntil(stopAt_);
        }
        Fault("the firmware waits for an interrupt or a device, but nothing is pending");
        Halt(StopReason::kFault);
    }
    RunUntil(next);
}

void Board::SetInterruptsEnabled(bool on) {
    interruptsEnabled_ = on;
    if (on) {
        DeliverInterrupts();
    }
}

void Board::DeliverInterrupts() {
    while (interruptsEnabled_) {
        int type = pic_.PendingType();
        if (type < 0) {
            return;
        }
        pic_.Acknowledge();
        CPU_HANDLER handler = vectors_[type];
        interruptsEnabled_ = false;
        if (handler != nullptr) {
            handler();
            // The handler's own work is time the processor spent before it returned.
            PayDebt();
        } else {
            Fault("interrupt type 0x%02X taken with no handler", type);
        }
        interruptsEnabled_ = true;
    }
}

void Board::DefaultHandler() {
    if (current_ != nullptr) {
        current_->OutWord(0xFF22, 0x8000);
    }
}

void Board::WaitStatesChanged() {
    for (Time& w : waitOfBlock_) {
        w = kWaitUnknown;
    }
}

Time Board::LearnWaitStates(uint16_t port) {
    const Time wait = waitStates_ ? waitStates_(port) : 0;
    waitOfBlock_[port >> 8] = wait;
    return wait;
}

void Board::CallService(uint8_t number, CPU_REGS& regs) {
    PayDebt();
    ServiceCall call{now_, number, regs, {}};
    auto it = services_.find(number);
    if (it == services_.end()) {
        Fault("software interrupt 0x%02X (AX=0x%04X): no such service", number, regs.ax);
        regs.flags |= CPU_FLAG_CF;
    } else {
        it->second(regs);
    }
    if (recordServices_) {
        call.out = regs;
        serviceCalls_.push_back(call);
    }
    Advance(kServiceCost);
}

FARPTR Board::FarAlloc(uint32_t bytes) {
    uint32_t linear = memory_.Allocate(bytes);
    return linear == 0 ? 0 : FP_FromLinear(linear);
}

void Board::FarFree(FARPTR block) {
    if (block == 0) {
        return;
    }
    if (!memory_.Release(FP_Linear(block))) {
        Fault("far free of %04X:%04X, which is no allocated block", FP_Seg(block), FP_Off(block));
    }
}

FARPTR Board::FarStatic(const void* object, uint32_t bytes) {
    auto it = statics_.find(object);
    if (it != statics_.end() && it->second.second >= bytes) {
        return it->second.first;
    }
    uint32_t linear = memory_.AllocateData(bytes);
    if (linear == 0) {
        Fault("the program's static data does not fit below the far heap");
        Halt(StopReason::kFault);
    }
    FARPTR p = FP_FromLinear(linear);
    statics_[object] = {p, bytes};
    return p;
}

void* Board::HeapAlloc(size_t bytes) {
    uint32_t linear =
        bytes > Memory::kSize ? 0 : memory_.AllocateMalloc(static_cast<uint32_t>(bytes));
    return linear == 0 ? nullptr : memory_.Data() + linear;
}

uint32_t Board::HeapBlock(const void* block) {
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(memory_.Data());
    if (offset >= Memory::kSize || memory_.MallocBytes(static_cast<uint32_t>(offset)) == 0) {
        return 0;
    }
    return static_cast<uint32_t>(offset);
}

void Board::HeapFree(void* block) {
    if (block == nullptr) {
        return;
    }
    uint32_t linear = HeapBlock(block);
    if (linear == 0) {
        Fault("free of a pointer that is no heap block");
        return;
    }
    memory_.ReleaseMalloc(linear);
}

void* Board::HeapRealloc(void* block, size_t bytes) {
    if (block == nullptr) {
        return HeapAlloc(bytes);
    }
    if (bytes == 0) {
        HeapFree(block);
        return nullptr;
    }
    uint32_t linear = HeapBlock(block);
    if (linear == 0) {
        Fault("realloc of a pointer that is no heap block");
        return nullptr;
    }
    const uint32_t had = memory_.MallocBytes(linear);
    const uint32_t kept = had < bytes ? had : static_cast<uint32_t>(bytes);
    // As the run-time library does when the block cannot grow in place: a new block, the old
    // one kept when there is none.
    void* grown = HeapAlloc(bytes);
    if (grown == nullptr) {
        return nullptr;
    }
    std::memcpy(grown, block, kept);
    memory_.ReleaseMalloc(linear);
    return grown;
}

uint8_t* Board::FarBytes(FARPTR p, uint32_t length) {
    uint32_t linear = FP_Linear(p);
    if (length > Memory::kSize - linear) { // no 32-bit wrap of linear + length
        Fault("far pointer %04X:%04X + %u runs past the end of memory", FP_Seg(p), FP_Off(p),
              length);
        Halt(StopReason::kFault);
    }
    if (length != 0 && !memory_.InsideBlock(linear, length)) {
        Fault("far pointer %04X:%04X + %u lies outside every allocated block", FP_Seg(p), FP_Off(p),
              length);
    }
    return memory_.Data() + linear;
}

void Board::Fault(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Reports::Format(format, args);
    va_end(args);
    reports_.Add(now_, Report::kFault, std::move(text));
    if (strictFaults_) {
        Halt(StopReason::kFault);
    }
}

void Board::NotModelled(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Reports::Format(format, args);
    va_end(args);
    reports_.Add(now_, Report::kNotModelled, std::move(text));
}

void Board::ServiceNotModelled(const char* service, CPU_REGS& regs) {
    NotModelled("%s service AH=0x%02X is not modelled", service, CPU_HighByte(regs.ax));
    regs.flags |= CPU_FLAG_CF;
}

void Board::Halt(StopReason reason) {
    lastStop_ = reason;
    interruptsEnabled_ = true;
    if (haltTarget_ == nullptr) {
        std::fprintf(stderr, "qarvo board: halted outside a run\n");
        std::abort();
    }
    std::longjmp(*haltTarget_, 1);
}

void Board::Exit(int status) {
    exitStatus_ = status;
    Halt(StopReason::kExited);
}

StopReason Board::Run(const std::function<void()>& firmware) {
    std::jmp_buf target;
    std::jmp_buf* const savedTarget = haltTarget_;
    Board* const savedCurrent = current_;
    haltTarget_ = &target;
    current_ = this;
    if (setjmp(target) == 0) {
        firmware();
        PayDebt();
        lastStop_ = StopReason::kReturned;
    }
    haltTarget_ = savedTarget;
    current_ = savedCurrent;
    return lastStop_;
}

} // namespace board
