// The front end as a web page: the shell between the front end's controller and the page's
// server (WebServer.h). It turns what the pages send into the controller's calls (a finger on a
// drawn button, a key, one of the program's commands, a page gone) and publishes what the
// controller says the person sees: the glass, drawn by the same renderer as every picture
// (Pictures.h) at the backlight's duty, the status, the notices, the console or the key map, the
// remote with the button held. Nothing of what a key or a press does is decided here.
//
// The server listens from Start to Stop, across boots: a page open in a browser shows the
// device on, off and booting again. A drawn button is held from the finger's down to its up, as
// the window's are; only the page that pressed it lets go of it, and a page that goes away lets
// go of what it held, so a closed tab leaves no button held.
//
// As a pacer client it takes the inputs at each wake-up (its descriptor is the server's) and
// publishes when something changed (the controller's revision, the LCD's change count), at
// most every kPublishEvery, and the status once a second for its clock.
#pragma once

#include "sim/frontend/core/Pictures.h"
#include "sim/frontend/core/Shell.h"
#include "sim/frontend/web/WebServer.h"

#include <memory>
#include <string>

namespace sim {

class Latin1Converter;

class WebShell : public Shell {
public:
    static constexpr std::chrono::milliseconds kPublishEvery{40};
    // The status also for its clock, which no revision counts.
    static constexpr std::chrono::milliseconds kStatusEvery{1000};
    static constexpr int kZoom = 4;
    static constexpr int kConsoleLines = 200;
    static constexpr int kKeyMapWidth = 100;

    explicit WebShell(WebListen listen);
    ~WebShell() override;
    WebShell(const WebShell&) = delete;
    WebShell& operator=(const WebShell&) = delete;

    bool Start(Controller& controller, std::string* error) override;
    void Stop() override;

    void Service(TimePoint now) override;
    int WakeFd() const override { return server_.WakeFd(); }
    TimePoint NextService(TimePoint now) const override;

private:
    void TakeInputs();
    bool Dirty() const;
    void Publish();
    void PublishGlass();
    void PublishStatus();

    WebListen listen_;
    WebServer server_;
    Controller* controller_ = nullptr;
    std::unique_ptr<Latin1Converter> utf8_;
    GlassImage image_;
    const board::LcdModule* glassLcd_ = nullptr; // the LCD last published (null: off)
    uint64_t lcdChanges_ = ~uint64_t{0};
    uint64_t revision_ = 0;
    int heldBy_ = 0; // the page holding a drawn button, 0 for none
    TimePoint lastPublish_{};
    TimePoint lastStatus_{};
};

} // namespace sim
