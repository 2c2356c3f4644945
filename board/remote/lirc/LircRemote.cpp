#include "LircRemote.h"

#include "../../devices/IrReceiver.h"
#include "LircEncoder.h"
#include "LircProtocol.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace board {

namespace {

// A button's code on the board is its index among the definition's buttons.
class LircIrEncoder final : public IrEncoder {
public:
    explicit LircIrEncoder(std::shared_ptr<const LircDefinition> definition)
        : definition_(std::move(definition)), encoder_(*definition_) {}
    IrFrame Press(uint64_t code) override { return encoder_.Press(Button(code)).front(); }
    IrFrame Repeat(uint64_t code) override { return encoder_.Repeat(Button(code)); }
    int MinimumRepeats() const override { return definition_->minRepeat; }

private:
    const LircButton& Button(uint64_t code) const { return definition_->buttons.at(code); }
    std::shared_ptr<const LircDefinition> definition_;
    LircEncoder encoder_;
};

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : ", ") + n;
    }
    return out;
}

} // namespace

bool LoadLircRemote(const std::string& path, const std::vector<std::string>& choices,
                    LircRemoteSpec* out, std::vector<std::string>* notes, std::string* error) {
    std::vector<LircDefinition> remotes;
    if (!LoadLircConf(path, &remotes, error)) {
        return false;
    }
    LircDefinition& first = remotes.front();
    if (const std::string why = LircEncoder::Unsendable(first); !why.empty()) {
        *error = path + ": the remote " + LircShown(first.name) + " cannot be sent: " + why;
        return false;
    }
    if (remotes.size() > 1) {
        notes->push_back(path + " holds " + std::to_string(remotes.size()) +
                         " remotes; the first, " + LircShown(first.name) + ", is the one in hand");
    }
    if (!BindLircKeys(first, choices, &out->keys, error)) {
        *error = "--bind: " + *error;
        return false;
    }
    out->definition = std::move(first);
    return true;
}

std::vector<std::string> LircRemoteNotes(const LircRemoteSpec& remote) {
    const LircDefinition& d = remote.definition;
    std::vector<std::string> notes;
    std::set<DecodedProtocol> protocols;
    int decoded = 0;
    std::vector<std::string> undecoded, alike, marginal;
    std::map<uint32_t, int> learnt; // code -> the first function that has it
    // The protocol by every button of the remote, bound or not.
    for (const LircButton& button : d.buttons) {
        LircEncoder encoder(d);
        if (const std::optional<uint32_t> code = FirmwareCode(encoder.Press(button)[0].light)) {
            protocols.insert(ProtocolOfCode(*code));
        }
    }
    auto label = [&](int f) {
        return LircShown(d.buttons[remote.keys[f]].name) + " (" + kRemoteButtonNames[f] + ")";
    };
    for (int f = 0; f < kRemoteButtons; ++f) {
        if (remote.keys[f] < 0) {
            continue;
        }
        // A fresh remote for each: its first press, toggles as after power-on.
        LircEncoder encoder(d);
        const std::vector<Time> light = encoder.Press(d.buttons[remote.keys[f]])[0].light;
        const std::optional<uint32_t> code = FirmwareCode(light);
        if (!code) {
            undecoded.push_back(label(f));
            continue;
        }
        // The receiver stretches each pulse by some tens of microseconds: at either end of that
        // a frame near a tolerance's edge may fall out of it.
        for (Time stretch :
             {IrReceiver::kMinStretch - IrReceiver::kStartJitter, IrReceiver::kMaxStretch}) {
            if (FirmwareCode(Stretched(light, stretch)) != code) {
                marginal.push_back(label(f));
                break;
            }
        }
        ++decoded;
        const auto [first, isNew] = learnt.emplace(*code, f);
        if (!isNew) {
            alike.push_back(label(f) + " as " + label(first->second));
        }
    }
    const std::string name = "remote " + LircShown(d.name);
    if (protocols.empty()) {
        notes.push_back(name +
                        ": its frames are none of the jukebox's protocols (RC-5, NEC, 4.5 ms "
                        "header); it is sent all the same, and the jukebox learns nothing from it");
    } else {
        std::vector<std::string> titles;
        for (DecodedProtocol p : protocols) {
            titles.emplace_back(ProtocolTitle(p));
        }
        notes.push_back(name + ": " + Joined(titles) + ", as the jukebox decodes it");
        if (!undecoded.empty()) {
            notes.push_back(name + ": the jukebox cannot decode the frames of " +
                            Joined(undecoded));
        }
        if (!marginal.empty()) {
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
    const std::vector<std::string> unbound = UnboundFunctions(remote.keys);
    if (!unbound.empty()) {
        notes.push_back(name + ": no button for " + Joined(unbound) +
                        " (--bind FUNCTION=BUTTON gives one): they cannot be pressed");
    }
    return notes;
}

RemoteDefinition LircRemoteDefinition(const LircRemoteSpec& remote) {
    auto definition = std::make_shared<const LircDefinition>(remote.definition);
    RemoteDefinition out;
    out.name = remote.definition.name;
    out.description = "a remote of a lircd.conf file";
    out.makeEncoder = [definition] { return std::make_unique<LircIrEncoder>(definition); };
    for (int f = 0; f < kRemoteButtons; ++f) {
        if (remote.keys[f] >= 0) {
            out.codes[f] = static_cast<uint64_t>(remote.keys[f]);
        }
    }
    return out;
}

} // namespace board
