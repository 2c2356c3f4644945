/*
 * Predicts what the firmware will learn from a remote's definition by feeding it encoded frames
 * ahead of a run. A button's first frame comes from a fresh LircEncoder; FirmwareIrDecoder::Code
 * turns its durations into timer stamps and gives them to the firmware's decoder, and
 * ForecastFunctions repeats this with stretched pulses for each bound function. LircRemoteNotes
 * joins those forecasts with a pass over the remote's buttons, bound or not, into lines for the
 * user. The decoding uses the firmware's process-wide remote state, which Code resets before and
 * after each frame so that one frame leaves nothing behind for the next.
 */
#include "sim/run/RemoteForecast.h"

#include "board/Board.h"
#include "board/BoardConfig.h"
#include "board/devices/IrReceiver.h"
#include "board/peripherals/Timer1.h"
#include "board/remote/lirc/LircEncoder.h"
#include "src/remote/ircapture.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace sim {

namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : ", ") + n;
    }
    return out;
}

} // namespace

FirmwareIrDecoder::FirmwareIrDecoder() : board_(std::make_unique<board::Board>()) {
    board::AssembleBoard(*board_, board::BoardConfig{});
    // Well after power-on, as a press is: the 4.5 ms header decoder takes the same data within
    // 120 ms of its (cleared) memory's time for a held button.
    board_->Advance(board::kSecond);
}

FirmwareIrDecoder::~FirmwareIrDecoder() = default;

// The decoder takes edge stamps, not durations: n durations give n + 1 stamps, as far as the
// capture buffer's size allows.
std::optional<uint32_t> FirmwareIrDecoder::Code(const std::vector<board::Time>& light) {
    // Channel 1 stores timer 1's count at every edge, the frame's first edge at count 0.
    std::vector<uint16_t> stamps{0};
    board::Time t = 0;
    for (board::Time d : light) {
        // Edges past the buffer's size are dropped, and the frame is decoded from those that fit.
        if (stamps.size() == IR_CAPTURE_SIZE) {
            break;
        }
        t += d;
        // The running total is divided, not each duration, so that rounding errors do not add up
        // from edge to edge. The cast keeps the low 16 bits, as a 16-bit counter wraps: an edge
        // 70000 ticks in is stored as 4464.
        stamps.push_back(static_cast<uint16_t>(t / board::Timer1::kTick));
    }
    IrCode code = 0;
    board_->Run([&] {
        // Without this reset, what the previous frame left could make this one look like a held
        // button. The code is copied out before the second reset, which clears the remote state
        // again.
        IR_ColdStart();
        IR_DecodeFrame(stamps.data(), static_cast<uint16_t>(stamps.size()));
        code = lastUnmatchedCode;
        IR_ColdStart();
    });
    if (code == 0) {
        return std::nullopt;
    }
    return code;
}

const char* ProtocolTitle(uint32_t code) {
    static constexpr std::pair<IrCode, const char*> kTitles[] = {
        {IR_TAG_RC5, "RC-5"}, {IR_TAG_NEC, "NEC"}, {IR_TAG_SHORT_HEADER, "4.5 ms header"}};
    for (const auto& [tag, title] : kTitles) {
        if ((code & tag) != 0) {
            return title;
        }
    }
    return "?";
}

// Even entries are pulses, odd ones the spaces after them. Taking from the space what the pulse
// gained keeps the next pulse's start in place: {900, 400, 900} stretched by 50 becomes {950, 350,
// 950}. A final pulse has no space to shorten, and a space shorter than the stretch ends at 0, not
// below.
std::vector<board::Time> Stretched(const std::vector<board::Time>& light, board::Time stretch) {
    std::vector<board::Time> out = light;
    for (size_t i = 0; i < out.size(); i += 2) {
        out[i] += stretch;
        if (i + 1 < out.size()) {
            out[i + 1] = std::max<board::Time>(out[i + 1] - stretch, 0);
        }
    }
    return out;
}

std::vector<std::optional<FunctionForecast>> ForecastFunctions(const board::LircRemoteSpec& remote,
                                                               FirmwareIrDecoder& decoder) {
    const board::LircDefinition& d = remote.definition;
    std::vector<std::optional<FunctionForecast>> out(board::kRemoteButtons);
    for (int f = 0; f < board::kRemoteButtons; ++f) {
        // A negative key index means that no button is bound; the entry stays empty, which callers
        // must tell apart from a forecast without a code.
        if (remote.keys[f] < 0) {
            continue;
        }
        // A fresh remote for each: its first press, toggles as after power-on.
        board::LircEncoder encoder(d);
        // Only the first frame of the press is judged; any frames after it are left out.
        const std::vector<board::Time> light = encoder.Press(d.buttons[remote.keys[f]])[0].light;
        FunctionForecast forecast{decoder.Code(light)};
        // The receiver stretches each pulse by some tens of microseconds: at either end of that
        // a frame near a tolerance's edge may fall out of it.
        for (board::Time stretch :
             {board::IrReceiver::kMinStretch - board::IrReceiver::kStartJitter,
              board::IrReceiver::kMaxStretch}) {
            // Both a lost code and a different one count as marginal. A frame that does not decode
            // unstretched is not tried again, so marginal implies a code.
            if (forecast.code && decoder.Code(Stretched(light, stretch)) != forecast.code) {
                forecast.marginal = true;
            }
        }
        out[f] = forecast;
    }
    return out;
}

std::vector<std::string> LircRemoteNotes(const board::LircRemoteSpec& remote) {
    const board::LircDefinition& d = remote.definition;
    FirmwareIrDecoder decoder;
    std::vector<std::string> notes;
    // The protocols (their tags) by every button of the remote, bound or not.
    std::set<IrCode> tags;
    for (const board::LircButton& button : d.buttons) {
        board::LircEncoder encoder(d);
        if (const std::optional<uint32_t> code = decoder.Code(encoder.Press(button)[0].light)) {
            for (int16_t p = 0; p < irProtocolCount; ++p) {
                if ((*code & irProtocols[p].tag) != 0) {
                    tags.insert(irProtocols[p].tag);
                }
            }
        }
    }
    // Usable only for a bound function, since keys[f] indexes the buttons; the loop below skips
    // the unbound ones before calling it.
    auto label = [&](int f) {
        return board::LircShown(d.buttons[remote.keys[f]].name) + " (" +
               board::kRemoteButtonNames[f] + ")";
    };
    int decoded = 0;
    std::vector<std::string> undecoded, alike, marginal;
    std::map<uint32_t, int> learnt; // code -> the first function that has it
    const std::vector<std::optional<FunctionForecast>> functions =
        ForecastFunctions(remote, decoder);
    for (int f = 0; f < board::kRemoteButtons; ++f) {
        if (!functions[f]) {
            continue;
        }
        const FunctionForecast& forecast = *functions[f];
        if (!forecast.code) {
            undecoded.push_back(label(f));
            continue;
        }
        if (forecast.marginal) {
            marginal.push_back(label(f));
        }
        ++decoded;
        // emplace keeps the first function seen with a code, so later ones are all compared with
        // that one: if functions 2, 5 and 7 share a code, the notes say 5 as 2 and 7 as 2.
        const auto [first, isNew] = learnt.emplace(*forecast.code, f);
        if (!isNew) {
            alike.push_back(label(f) + " as " + label(first->second));
        }
    }
    const std::string name = "remote " + board::LircShown(d.name);
    // When no button decodes, this one note replaces the lists of undecoded, marginal and like
    // buttons.
    if (tags.empty()) {
        notes.push_back(name +
                        ": its frames are none of the jukebox's protocols (RC-5, NEC, 4.5 ms "
                        "header); it is sent all the same, and the jukebox learns nothing from it");
    } else {
        // In the order the firmware tries its decoders.
        std::vector<std::string> titles;
        for (int16_t p = 0; p < irProtocolCount; ++p) {
            if (tags.count(irProtocols[p].tag) != 0) {
                titles.emplace_back(ProtocolTitle(irProtocols[p].tag));
            }
        }
        notes.push_back(name + ": " + Joined(titles) + ", as the jukebox decodes it");
        if (!undecoded.empty()) {
            notes.push_back(name + ": the jukebox cannot decode the frames of " +
                            Joined(undecoded));
        }
        if (!marginal.empty()) {
            // Measured against the bound functions that decoded: 3 marginal out of 3 decoded gives
            // the short wording, 3 out of 4 lists the names.
            const bool all = static_cast<int>(marginal.size()) == decoded;
            notes.push_back(name + ": the frames of " +
                            (all ? "all its buttons" : Joined(marginal)) +
                            " lie so near the edge of the decoder's tolerance that the "
                            "receiver's stretch of each pulse can take them beyond it: they may "
                            "be missed");
        }
        if (!alike.empty()) {
            notes.push_back(name + ": the jukebox decodes " + Joined(alike) +
                            ": one button to it, learnt once (skip the second with NEXT)");
        }
    }
    const std::vector<std::string> unbound = board::UnboundFunctions(remote.keys);
    if (!unbound.empty()) {
        notes.push_back(name + ": no button for " + Joined(unbound) +
                        " (--bind FUNCTION=BUTTON gives one): they cannot be pressed");
    }
    return notes;
}

} // namespace sim
