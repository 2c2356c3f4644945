#include "InjectedFault.h"

#include "Board.h"
#include "devices/Vs1001.h"
#include "services/FileSystem.h"

#include <algorithm>
#include <cmath>

namespace board {

std::optional<InjectedFault> ParseFault(std::string_view text, std::string* error) {
    const size_t at = text.find('@');
    const std::string_view name = text.substr(0, at);
    InjectedFault fault;
    if (name == "decoder-stall") {
        fault.kind = InjectedFault::Kind::kDecoderStall;
    } else if (name == "decoder-reset") {
        fault.kind = InjectedFault::Kind::kDecoderReset;
    } else if (name == "read-error") {
        fault.kind = InjectedFault::Kind::kReadError;
    } else {
        *error = "unknown fault \"" + std::string(name) +
                 "\" (known: decoder-stall, decoder-reset, read-error)";
        return std::nullopt;
    }
    if (at != std::string_view::npos) {
        const std::string when(text.substr(at + 1));
        double seconds = -1;
        size_t used = 0;
        try {
            seconds = std::stod(when, &used);
        } catch (...) {
            used = 0;
        }
        // A year of virtual time is far beyond any run and keeps the nanoseconds in range.
        if (when.empty() || used != when.size() || !std::isfinite(seconds) || seconds < 0 ||
            seconds > 86400.0 * 365) {
            *error = "fault \"" + std::string(text) + "\": the time after @ must be seconds >= 0";
            return std::nullopt;
        }
        fault.from = Seconds(seconds);
    }
    return fault;
}

void InjectFault(Board& board, const InjectedFault& fault) {
    if (fault.kind == InjectedFault::Kind::kReadError) {
        if (FileSystem* files = board.Find<FileSystem>(kFileSystemName)) {
            files->FailReadsFrom(fault.from);
        }
        return;
    }
    Vs1001* decoder = board.Find<Vs1001>(kVs1001Name);
    if (decoder == nullptr) {
        return;
    }
    switch (fault.kind) {
    case InjectedFault::Kind::kDecoderStall:
        decoder->StallFrom(fault.from);
        break;
    case InjectedFault::Kind::kDecoderReset:
        decoder->FailResetsFrom(fault.from);
        break;
    case InjectedFault::Kind::kReadError:
        break;
    }
}

void InjectFaults(Board& board, const std::vector<InjectedFault>& faults) {
    std::vector<InjectedFault> earliest;
    for (const InjectedFault& fault : faults) {
        auto same = std::find_if(earliest.begin(), earliest.end(),
                                 [&](const InjectedFault& f) { return f.kind == fault.kind; });
        if (same == earliest.end()) {
            earliest.push_back(fault);
        } else {
            same->from = std::min(same->from, fault.from);
        }
    }
    for (const InjectedFault& fault : earliest) {
        InjectFault(board, fault);
    }
}

} // namespace board
