// Whatever text a lircd.conf file holds: the reader accepts it or refuses it with a message of
// printable characters only; every remote it accepts and can send gives frames of light that
// start and end with a pulse, have no empty duration and last no longer than their period, for
// every button pressed, held and pressed again; the key map and the start-up notes hold too.
#include "board/remote/lirc/LircConf.h"
#include "board/remote/lirc/LircEncoder.h"
#include "board/remote/lirc/LircRemote.h"
#include "sim/run/RemoteForecast.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void CheckFrame(const board::IrFrame& frame) {
    Check(frame.light.size() % 2 == 1 || frame.light.empty());
    board::Time length = 0;
    for (board::Time d : frame.light) {
        Check(d > 0);
        length += d;
    }
    Check(frame.period >= length && frame.period > 0);
    // The firmware's frame decoder takes whatever light it gets.
    static sim::FirmwareIrDecoder decoder;
    (void)decoder.Code(frame.light);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<board::LircDefinition> remotes;
    std::string error;
    if (!board::ParseLircConf(text, &remotes, &error)) {
        Check(!error.empty() && remotes.empty());
        for (char c : error) {
            Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
        }
        return 0;
    }
    for (const board::LircDefinition& d : remotes) {
        Check(d.TotalBits() <= 64);
        if (!board::LircEncoder::Unsendable(d).empty()) {
            continue;
        }
        board::LircEncoder encoder(d);
        for (size_t i = 0; i < d.buttons.size() && i < 8; ++i) {
            for (const board::IrFrame& frame : encoder.Press(d.buttons[i])) {
                CheckFrame(frame);
            }
            CheckFrame(encoder.Repeat(d.buttons[i]));
        }
        board::LircRemoteSpec remote{d, {}};
        Check(board::BindLircKeys(d, {}, &remote.keys, &error));
        for (const std::string& note : sim::LircRemoteNotes(remote)) {
            for (char c : note) {
                Check(static_cast<unsigned char>(c) >= 0x20 &&
                      static_cast<unsigned char>(c) < 0x7F);
            }
        }
    }
    return 0;
}
