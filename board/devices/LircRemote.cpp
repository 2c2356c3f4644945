#include "LircRemote.h"

#include "LircEncoder.h"
#include "LircProtocol.h"

#include <optional>
#include <set>

namespace board {

namespace {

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
    std::vector<std::string> undecoded;
    for (int f = 0; f < kRemoteButtons; ++f) {
        if (remote.keys[f] < 0) {
            continue;
        }
        const LircButton& button = d.buttons[remote.keys[f]];
        // A fresh remote for each: its first press, toggles as after power-on.
        LircEncoder encoder(d);
        const std::optional<DecodedProtocol> p = FirmwareProtocol(encoder.Press(button)[0].light);
        if (p) {
            protocols.insert(*p);
        } else {
            undecoded.push_back(LircShown(button.name) + " (" + kRemoteButtonNames[f] + ")");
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
    }
    const std::vector<std::string> unbound = UnboundFunctions(remote.keys);
    if (!unbound.empty()) {
        notes.push_back(name + ": no button for " + Joined(unbound) +
                        " (--bind FUNCTION=BUTTON gives one): they cannot be pressed");
    }
    return notes;
}

} // namespace board
