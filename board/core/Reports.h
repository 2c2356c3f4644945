// What the board's models say about a run, in two kinds:
// - a fault: the firmware used the hardware in a way the chip forbids or leaves undefined (a
//   port nobody answers, a DMA channel reaching memory it does not own, a command the LCD
//   controller does not know). Tests fail on one; strict runs end on one.
// - not modelled: the firmware used a feature of the chip that this board leaves out (a service
//   of the platform it does not answer, a command whose effect the picture lacks). The run goes
//   on with the model's plain answer; each distinct text is reported once.
//
// Both are bounded: the first kKept faults and the first kKept distinct not-modelled texts are
// kept and passed to the sink; after that a report is only counted, and the sink hears once
// that the rest are counted. A fault in a loop therefore costs neither memory nor a flood on
// the error stream.
#pragma once

#include "Time.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace board {

struct Report {
    enum Kind { kFault, kNotModelled };
    Time time;
    Kind kind;
    std::string text;
};

class Reports {
public:
    static constexpr size_t kKept = 100;
    using Sink = std::function<void(const Report&)>;

    Reports();

    // Records a report; returns whether it was passed to the sink (a fault always counts, a
    // repeated not-modelled text does not).
    bool Add(Time time, Report::Kind kind, std::string text);

    const std::vector<std::string>& Faults() const { return faults_; }
    const std::vector<std::string>& NotModelled() const { return notModelled_; }
    uint64_t FaultCount() const { return faultCount_; }

    // Where the kept reports go as they happen; by default the host's error stream.
    void SetSink(Sink sink) { sink_ = std::move(sink); }

    // printf-style formatting of a report's text.
    static std::string Format(const char* format, va_list args);

private:
    Sink sink_;
    std::vector<std::string> faults_;
    std::vector<std::string> notModelled_;
    std::set<std::string> seen_;
    uint64_t faultCount_ = 0;
    bool faultsCut_ = false, notModelledCut_ = false;
};

} // namespace board
