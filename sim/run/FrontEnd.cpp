/*
 * Settles how a run is driven, each answer resting on the one before: the front end first, then
 * the pace from it, then live sound and the number of decoding threads from the pace. The lookups
 * turn option words into those values and give an empty result for an unknown word. Nothing is
 * kept between calls.
 */
#include "sim/run/FrontEnd.h"

#include "board/sound/SoundPipeline.h"

namespace sim {

namespace {

int SoundThreadsFor(const FrontEndAsked& asked, Pace pace) {
    return asked.soundThreads.value_or(
        pace == Pace::kRealTime ? 1 : board::SoundPipeline::MachineThreads());
}

} // namespace

const char* UiName(Ui ui) {
    switch (ui) {
    case Ui::kTerminal:
        return "terminal";
    case Ui::kWindow:
        return "window";
    case Ui::kWeb:
        return "web";
    case Ui::kNone:
        break;
    }
    return "none";
}

std::optional<Ui> UiByName(const std::string& name) {
    // Matching against UiName keeps each word spelled in one place; a new front end needs its case
    // there and an entry in this list.
    for (Ui ui : {Ui::kTerminal, Ui::kWindow, Ui::kWeb, Ui::kNone}) {
        if (name == UiName(ui)) {
            return ui;
        }
    }
    return std::nullopt;
}

std::optional<Pace> PaceByName(const std::string& name) {
    if (name == "realtime") {
        return Pace::kRealTime;
    }
    if (name == "fast") {
        return Pace::kFast;
    }
    return std::nullopt;
}

FrontEndChoice ChooseFrontEnd(const FrontEndAsked& asked, bool terminalAvailable) {
    FrontEndChoice c;
    // Comes first, so it overrides whatever was asked for front end and pace, and liveSound keeps
    // its default of false.
    if (asked.headless) {
        c.ui = Ui::kNone;
        c.pace = Pace::kFast;
        c.soundThreads = SoundThreadsFor(asked, c.pace);
        return c;
    }
    if (asked.ui == Ui::kTerminal && !terminalAvailable) {
        c.error = "--ui terminal: standard input and output are no terminal";
        return c;
    }
    c.ui = asked.ui.value_or(terminalAvailable ? Ui::kTerminal : Ui::kNone);
    // With no terminal and nothing asked, a run with an end gets kFast and one without gets
    // kRealTime.
    if (asked.pace) {
        c.pace = *asked.pace;
    } else if (c.ui != Ui::kNone || !asked.hasEnd) {
        c.pace = Pace::kRealTime;
    } else {
        c.pace = Pace::kFast;
    }
    c.liveSound = c.pace == Pace::kRealTime && !asked.noSound;
    c.soundThreads = SoundThreadsFor(asked, c.pace);
    if (!asked.ui && c.ui == Ui::kNone && c.pace == Pace::kRealTime && !asked.pace) {
        c.note = "qarvo: no terminal: running at the wall clock's pace without a front end, the "
                 "console text on standard output, until the firmware ends or Ctrl-C "
                 "(--headless runs as fast as possible, --until SECONDS stops)";
    }
    return c;
}

} // namespace sim
