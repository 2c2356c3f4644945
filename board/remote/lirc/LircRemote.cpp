#include "LircRemote.h"

#include "LircEncoder.h"

#include <memory>

namespace board {

LircIrEncoder::LircIrEncoder(std::shared_ptr<const LircDefinition> definition)
    : definition_(std::move(definition)), encoder_(*definition_) {}

IrFrame LircIrEncoder::Press(uint64_t code) {
    return encoder_.Press(Button(code)).front();
}

IrFrame LircIrEncoder::Repeat(uint64_t code) {
    return encoder_.Repeat(Button(code));
}

int LircIrEncoder::MinimumRepeats() const {
    return definition_->minRepeat;
}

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
