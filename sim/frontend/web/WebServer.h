// The web page's server: HTTP on one address and port, through civetweb (a small embeddable
// server of C, in Debian; its worker threads are a fixed few, its queue of connections and the
// size of a request are bounded, and it parses every request). It knows the page, the rules of
// who may use it (WebGuard.h) and a page's few requests; what a press does and what the page
// shows are its shell's (WebShell.h).
//
// Requests, each refused unless its Host, Origin and token pass (403), with no body (413):
//   GET  /?token=T            the page (its script and style: /page.js, /page.css, same token)
//   GET  /events?token=T      the page's event stream (server-sent events): first "hello" with
//                             the page's number, then every part of the state as it changes
//   POST /remote?page=N&button=NAME&action=down|up    a finger on a drawn button, and off it
//   POST /key?page=N&key=KEY  a key typed on the page (the browser's name for it: "a", "Enter",
//                             "ArrowUp", "F1")
//   POST /command?page=N&do=NAME  one of the program's commands (key-map, console-key, console,
//                             power-cycle, picture, quit), as its tools show them
// A POST carries the token in its X-Qarvo-Token header. A press from a page number that has no
// stream open is refused (409), a request of another form gets 400, 404 or 405, and an input
// while kMaxWaiting wait for the firmware gets 503. So nothing reaches the firmware but a
// button, a key, a command or a page that went away. At most kMaxPages streams are open at once
// (503 for more); every connection's requests time out after kTimeout.
//
// Threads: civetweb's workers answer requests and hold the streams; the firmware's thread
// takes the inputs (TakeInput, woken through WakeFd) and publishes the state (Publish). A page
// that reads slowly skips to the newest state of each part: nothing queues up for it.
#pragma once

#include "sim/frontend/core/Controller.h"
#include "sim/frontend/core/RemoteKeys.h"
#include "sim/frontend/web/WebGuard.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct mg_connection;
struct mg_context;

namespace sim {

class WebServer {
public:
    static constexpr int kMaxPages = 8;
    static constexpr size_t kMaxWaiting = 64;
    static constexpr size_t kMaxRequest = 8192;
    static constexpr std::chrono::seconds kTimeout{10};
    static constexpr std::chrono::seconds kKeepAlive{5};
    // How soon a page holding a drawn button is found gone: its stream is written to this often
    // (the second write after the page closed fails).
    static constexpr std::chrono::milliseconds kHoldingCheck{200};

    struct Input {
        enum class Kind { kButtonDown, kButtonUp, kKey, kCommand, kPageGone };
        Kind kind = Kind::kButtonUp;
        int page = 0;
        int button = -1; // kButtonDown
        Key key;         // kKey
        std::string keyName;
        Command command = Command::kKeyMap; // kCommand
    };

    WebServer();
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens; false with the reason in *error (the address taken, no such address).
    bool Start(const WebListen& listen, std::string* error);
    // Ends every stream and stops listening (also done by the destructor).
    void Stop();

    int Port() const { return port_; }
    // The page's address with its token: what the person opens.
    std::string Url() const;
    const std::string& Token() const { return token_; }

    // Readable while inputs wait.
    int WakeFd() const { return wakeFd_; }
    std::vector<Input> TakeInput();

    // Sets one part of the state (a name and one event's data); every page gets it as an event
    // of that name when it differs from what the part held. A page that opens gets every part.
    void Publish(const std::string& part, const std::string& data);
    int Pages() const;

    // For civetweb's callback.
    int Handle(mg_connection* conn);

private:
    struct Part {
        std::shared_ptr<const std::string> event;
        uint64_t version = 0;
    };
    void Stream(mg_connection* conn);
    bool Put(Input input);
    void ReadInput(mg_connection* conn, const std::string& path);

    mg_context* ctx_ = nullptr;
    WebListen listen_;
    int port_ = 0;
    std::string token_;
    std::string machineName_;
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Part> parts_;
    uint64_t version_ = 0;
    std::set<int> pages_;
    std::set<int> holding_; // pages with a finger on a button
    int nextPage_ = 1;
    std::deque<Input> inputs_;
};

// The page's files, built into the program.
struct WebAsset {
    const char* path; // "/", "/page.js", "/page.css"
    const char* type; // its Content-Type
    std::string_view body;
};
const std::vector<WebAsset>& WebAssets();

} // namespace sim
