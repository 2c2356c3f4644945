/*
 * Moves presses from the page's server to the controller, and the controller's state back to the
 * server as JSON parts and a base64 picture. Service is the hub: it takes the waiting inputs
 * first, then publishes all the parts, the status alone, or nothing. revision_, glassLcd_ and
 * lcdChanges_ remember what was last published, and Dirty compares them with the present.
 * controller_ is null before Start and after Stop, and Service and NextService then have nothing
 * to do.
 */
#include "sim/frontend/web/WebShell.h"

#include "sim/frontend/core/Buttons.h"
#include "sim/frontend/core/Controller.h"
#include "sim/frontend/web/WebText.h"
#include "sim/run/ConsoleText.h"

#include "board/devices/LcdModule.h"
#include "board/remote/RemoteDefinition.h"

#include <cstdio>

namespace sim {

namespace {

const char* PowerName(Power power) {
    switch (power) {
    case Power::kOn:
        return "on";
    case Power::kSwitchingOff:
        return "switching off";
    case Power::kOff:
        break;
    }
    // Reached from kOff by its break, and by a value outside the enumerators, so a name always
    // comes back.
    return "off";
}

// The texts must already be UTF-8. A length above 1 means an element follows the opening bracket,
// so a comma is due: a and b give ["a","b"], no texts give [].
std::string JsonList(const std::vector<std::string>& texts) {
    std::string json = "[";
    for (const std::string& t : texts) {
        json += (json.size() > 1 ? "," : "") + JsonString(t);
    }
    return json + "]";
}

} // namespace

WebShell::WebShell(WebListen listen) : listen_(std::move(listen)) {}

WebShell::~WebShell() {
    Stop();
}

// controller_ and utf8_ are set before the first Publish, which uses both. That Publish fills the
// parts, so a page that opens before the first Service finds a state to show.
bool WebShell::Start(Controller& controller, std::string* error) {
    controller_ = &controller;
    utf8_ = std::make_unique<Latin1Converter>("UTF-8");
    if (!server_.Start(listen_, error)) {
        return false;
    }
    if (!IsLoopback(listen_.address)) {
        std::fprintf(stderr,
                     "qarvo: the page is served on %s, where other machines reach it; only who "
                     "has its address with the token can use it\n",
                     listen_.address.c_str());
    }
    std::fprintf(stderr, "qarvo: the jukebox's page: %s (Ctrl-C ends)\n", server_.Url().c_str());
    Publish();
    return true;
}

void WebShell::Stop() {
    if (controller_ == nullptr) {
        return;
    }
    // Goes out before the server stops, while there are still streams to carry it. "gone" is a
    // power value that PowerName never gives.
    server_.Publish("status", "{\"text\":\"the program has ended\",\"power\":\"gone\"}");
    server_.Stop();
    // Makes a second Stop, such as the destructor's after an explicit one, return at once.
    controller_ = nullptr;
}

// Callers check controller_ for null first. Comparing the LCD's pointer as well as its count
// catches a device switched off or booted anew.
bool WebShell::Dirty() const {
    const board::LcdModule* lcd = controller_->Lcd();
    return controller_->Revision() != revision_ || lcd != glassLcd_ ||
           (lcd != nullptr && lcd->Changes() != lcdChanges_);
}

PacerClient::TimePoint WebShell::NextService(TimePoint) const {
    if (controller_ == nullptr) {
        return TimePoint::max();
    }
    // With the last publish and status both at 1000 ms, a change is due at 1040 ms and an
    // unchanged state at 2000 ms. The result may lie in the past when a change comes after a quiet
    // spell.
    return Dirty() ? lastPublish_ + kPublishEvery : lastStatus_ + kStatusEvery;
}

void WebShell::Service(TimePoint now) {
    if (controller_ == nullptr) {
        return;
    }
    TakeInputs();
    if (Dirty() && now - lastPublish_ >= kPublishEvery) {
        // Publish includes the status, so both intervals start again.
        lastPublish_ = lastStatus_ = now;
        Publish();
    } else if (now - lastStatus_ >= kStatusEvery) {
        lastStatus_ = now;
        PublishStatus();
    }
}

void WebShell::TakeInputs() {
    Controller& c = *controller_;
    for (const WebServer::Input& in : server_.TakeInput()) {
        switch (in.kind) {
        case WebServer::Input::Kind::kButtonDown:
            // One button is held at a time, whichever page pressed it. If page 2 presses while
            // page 1 holds, page 1's button is released here, and page 1's later up no longer
            // matches heldBy_ and is ignored.
            if (heldBy_ != 0) {
                c.Release();
            }
            heldBy_ = in.page;
            c.HoldDown(in.button);
            break;
        case WebServer::Input::Kind::kButtonUp:
        case WebServer::Input::Kind::kPageGone:
            if (heldBy_ == in.page) {
                heldBy_ = 0;
                c.Release();
            }
            break;
        case WebServer::Input::Kind::kKey:
            // The browser's name goes along only for a key without a NamedKey of its own.
            c.OnKey(in.key, in.key.name == NamedKey::kOther ? in.keyName : std::string());
            break;
        case WebServer::Input::Kind::kCommand:
            c.Do(in.command);
            break;
        }
    }
}

void WebShell::Publish() {
    Controller& c = *controller_;
    revision_ = c.Revision();
    // Returns early when the glass is unchanged, so a new notice or console line costs no
    // rendering or PNG encoding.
    PublishGlass();

    PublishStatus();

    std::vector<std::string> notices;
    for (const std::string& n : c.Notices()) {
        notices.push_back(utf8_->Convert(n));
    }
    server_.Publish("notices", JsonList(notices));

    std::string console = "{\"keyMap\":";
    if (c.KeyMapShown()) {
        std::vector<std::string> lines;
        for (const std::string& l : c.KeyMapLines(kKeyMapWidth)) {
            lines.push_back(utf8_->Convert(l));
        }
        console += JsonList(lines);
    } else {
        console += "null";
    }
    console += ",\"shown\":" + std::string(c.ConsoleShown() ? "true" : "false") + ",\"lines\":[";
    bool first = true;
    for (const ConsolePane::Line& line : c.ConsoleRows(1 << 20, kConsoleLines)) {
        // The std::string is needed: two plain literals cannot be joined with +.
        console += std::string(first ? "" : ",") +
                   "{\"text\":" + JsonString(utf8_->Convert(line.text)) +
                   ",\"fault\":" + (line.fault ? "true" : "false") + "}";
        first = false;
    }
    server_.Publish("console", console + "]}");

    // While the device is off its POWER switches it on.
    const bool off = c.PowerState() == Power::kOff;
    const int power = board::RemoteButton("POWER");
    // A negative Held means no button is down and must not index the table; the page then gets an
    // empty name.
    std::string remote = "{\"name\":" + JsonString(utf8_->Convert(c.RemoteName())) +
                         ",\"rows\":" + std::to_string(kRemoteRows) + ",\"held\":" +
                         JsonString(c.Held() >= 0 ? ButtonTable()[c.Held()].name : "") +
                         ",\"buttons\":[";
    first = true;
    for (const ButtonInfo& b : ButtonTable()) {
        remote +=
            std::string(first ? "" : ",") + "{\"name\":" + JsonString(b.name) +
            ",\"label\":" + JsonString(b.label) + ",\"row\":" + std::to_string(b.row) +
            ",\"column\":" + std::to_string(b.column) + ",\"span\":" + std::to_string(b.span) +
            ",\"has\":" + (c.HasButton(b.button) || (off && b.button == power) ? "true" : "false") +
            "}";
        first = false;
    }
    server_.Publish("remote", remote + "]}");
}

void WebShell::PublishStatus() {
    const Controller& c = *controller_;
    const Controller::StatusInfo s = c.StatusParts();
    std::string text = s.time;
    // Empty parts are left out, so no double gap appears: a time of 0:05 and only a sound text of
    // "mute" give "0:05  mute".
    for (const std::string* part : {&s.backlight, &s.playing, &s.sound, &s.held}) {
        if (!part->empty()) {
            text += "  " + *part;
        }
    }
    server_.Publish("status", "{\"text\":" + JsonString(utf8_->Convert(text)) +
                                  ",\"power\":" + JsonString(PowerName(c.PowerState())) + "}");
}

void WebShell::PublishGlass() {
    const board::LcdModule* lcd = controller_->Lcd();
    if (lcd == nullptr) {
        // Forgetting the pointer makes the next boot's LCD count as new, even one allocated at the
        // same address. The pointer is only compared, never followed.
        glassLcd_ = nullptr;
        // The device is off: no picture, the page shows the glass dark.
        server_.Publish("glass", "");
        return;
    }
    // A new boot's LCD counts its changes afresh.
    if (lcd == glassLcd_ && lcd->Changes() == lcdChanges_) {
        return;
    }
    glassLcd_ = lcd;
    lcdChanges_ = lcd->Changes();
    RenderGlass(*lcd, kZoom, &image_);
    std::vector<uint8_t> png;
    if (EncodePng(image_, &png)) {
        server_.Publish("glass", Base64(png));
    }
}

} // namespace sim
