// A remote of a lircd.conf definition as the remote in the user's hand: the definition, which
// of its buttons performs each of the jukebox's 28 functions, and the board's remote of it (a
// RemoteDefinition whose encoder renders the definition's frames, LircEncoder, and whose button
// codes are the bound buttons). What the jukebox will make of it is the program's to tell
// (sim/run/RemoteForecast.h), by the firmware's own decoders, which the board does not see.
// Left out: every remote of a file but the first, and a second remote in the user's hand (one
// remote shines on the receiver at a time; a capture or noise may shine beside it).
#pragma once

#include "../RemoteDefinition.h"
#include "LircConf.h"
#include "LircEncoder.h"
#include "LircKeyMap.h"

#include <memory>
#include <string>
#include <vector>

namespace board {

struct LircRemoteSpec {
    LircDefinition definition;
    LircKeyMap keys{};
};

// Loads the first remote of a file and binds the functions (choices as BindLircKeys takes
// them); false with the reason in *error (the file named). A file of several remotes gives the
// first; *notes says so.
bool LoadLircRemote(const std::string& path, const std::vector<std::string>& choices,
                    LircRemoteSpec* out, std::vector<std::string>* notes, std::string* error);

// The encoder of a board's remote of a definition: a button's code is its index among the
// definition's buttons.
class LircIrEncoder final : public IrEncoder {
public:
    explicit LircIrEncoder(std::shared_ptr<const LircDefinition> definition);
    IrFrame Press(uint64_t code) override;
    IrFrame Repeat(uint64_t code) override;
    int MinimumRepeats() const override;
    LircEncoder& Lirc() { return encoder_; }

private:
    const LircButton& Button(uint64_t code) const { return definition_->buttons.at(code); }
    std::shared_ptr<const LircDefinition> definition_;
    LircEncoder encoder_;
};

// The remote as the board holds one: each remote put on a board keeps its own toggle state; a
// press sends the frame and the definition's min_repeat repeats, a hold the repeats while held.
RemoteDefinition LircRemoteDefinition(const LircRemoteSpec& remote);

} // namespace board
