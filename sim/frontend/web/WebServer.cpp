/*
 * Serves the page through civetweb, sends it the published parts as an event stream and queues the
 * presses it posts. civetweb's worker threads run Handle, which checks a request and passes it to
 * ReadInput or Stream or answers with an asset, while the owner calls Start, Publish, TakeInput
 * and Stop. The two sides share the queue, the parts, the open pages and the holds, all under
 * mutex_. Publish wakes the streams through changed_, and Put wakes the owner through wakeFd_.
 * Each stream keeps its worker thread until the page goes away or Stop is called.
 */
#include "sim/frontend/web/WebServer.h"

#include "sim/frontend/core/Buttons.h"

#include <civetweb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace sim {

namespace {

// Every answer of ours: nothing kept, sniffed, framed or referred to, and the page's own files
// the only thing its script, style and connections may use.
constexpr const char* kHeaders =
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "X-Frame-Options: DENY\r\n"
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
    "img-src data:; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'\r\n"
    "Connection: close\r\n";

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 503:
        return "Service Unavailable";
    }
    return "Error";
}

// Sends a complete answer and hands the status back, so that a caller can answer and return in one
// statement. The body goes through mg_write with its size, so its content is never read as a
// format.
int Send(mg_connection* conn, int status, const char* type, std::string_view body) {
    mg_printf(conn, "HTTP/1.1 %d %s\r\n%sContent-Type: %s\r\nContent-Length: %zu\r\n\r\n", status,
              Reason(status), kHeaders, type, body.size());
    if (!body.empty()) {
        mg_write(conn, body.data(), body.size());
    }
    return status;
}

int Refuse(mg_connection* conn, int status, const std::string& why) {
    return Send(conn, status, "text/plain; charset=utf-8", why + "\n");
}

// A query variable, at most `max` bytes; false when absent or longer.
bool Var(const mg_request_info* ri, const char* name, size_t max, std::string* value) {
    if (ri->query_string == nullptr) {
        return false;
    }
    // mg_get_var also writes a terminating zero, hence the extra byte. A value that does not fit
    // gives a negative result, just as an absent one does; a present but empty value gives 0 and
    // succeeds.
    std::vector<char> buffer(max + 1);
    const int n = mg_get_var(ri->query_string, std::strlen(ri->query_string), name, buffer.data(),
                             buffer.size());
    if (n < 0) {
        return false;
    }
    value->assign(buffer.data(), static_cast<size_t>(n));
    return true;
}

// The one code point of a UTF-8 text, or 0.
char32_t OneCodePoint(const std::string& s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    // Control characters and DEL are no typed text, so only 0x20 to 0x7E pass.
    if (s.size() == 1 && b[0] >= 0x20 && b[0] < 0x7F) {
        return b[0];
    }
    if (s.size() == 2 && (b[0] & 0xE0) == 0xC0 && (b[1] & 0xC0) == 0x80) {
        const char32_t c = ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
        // The bound drops the control characters 0x80 to 0x9F and also overlong forms of ASCII.
        // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, which passes.
        return c >= 0xA0 ? c : 0;
    }
    if (s.size() == 3 && (b[0] & 0xF0) == 0xE0 && (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80) {
        const char32_t c = ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
        // Below 0x800 a shorter form exists, and 0xD800 to 0xDFFF are surrogates, which are not
        // characters.
        return c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? c : 0;
    }
    if (s.size() == 4 && (b[0] & 0xF8) == 0xF0 && (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80 &&
        (b[3] & 0xC0) == 0x80) {
        const char32_t c = ((b[0] & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) |
                           (b[3] & 0x3Fu);
        // Four bytes can encode values past the end of Unicode, 0x10FFFF, so both ends are
        // checked.
        return c >= 0x10000 && c <= 0x10FFFF ? c : 0;
    }
    return 0;
}

// The browser's name of a key (KeyboardEvent.key) as the front ends' Key; false for a text
// that is no key's name.
bool BrowserKey(const std::string& name, Key* key) {
    static const std::pair<const char*, NamedKey> kNamed[] = {
        {"ArrowLeft", NamedKey::kLeft}, {"ArrowRight", NamedKey::kRight},
        {"ArrowUp", NamedKey::kUp},     {"ArrowDown", NamedKey::kDown},
        {"Enter", NamedKey::kEnter},    {"Backspace", NamedKey::kBackspace},
        {"Escape", NamedKey::kEscape},  {"Tab", NamedKey::kTab},
        {"F1", NamedKey::kF1},          {"F12", NamedKey::kF12},
    };
    for (const auto& [n, k] : kNamed) {
        if (name == n) {
            *key = Key::Named(k);
            return true;
        }
    }
    // This comes before the length test below because a single letter, such as "a", is shorter
    // than the two characters asked for there.
    if (const char32_t c = OneCodePoint(name)) {
        *key = Key::Char(c);
        return true;
    }
    // Another named key ("F5", "PageDown", "Home"): letters and digits only.
    if (name.size() < 2 || name.size() > 24) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    *key = Key::Named(NamedKey::kOther);
    return true;
}

// civetweb calls this on a worker thread for each request. The context's user data is the
// WebServer that Start put into init.user_data. Handle's status is dropped, since the answer has
// been sent by then.
int OnRequest(mg_connection* conn) {
    auto* server = static_cast<WebServer*>(mg_get_user_data(mg_get_context(conn)));
    server->Handle(conn);
    return 1; // answered: civetweb serves nothing of its own
}

} // namespace

WebServer::WebServer() = default;

WebServer::~WebServer() {
    Stop();
}

// Prepares the token, the machine name and the wake-up descriptor before civetweb starts, because
// requests can arrive as soon as mg_start2 has opened the port. On failure *error holds the
// reason, and what was already opened is released by Stop, which the destructor calls too.
bool WebServer::Start(const WebListen& listen, std::string* error) {
    token_ = NewToken();
    if (token_.empty()) {
        *error = "no random bytes for the page's token";
        return false;
    }
    // The zeroed array and the size less one keep the name terminated even if gethostname cuts it
    // short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) {
        machineName_ = name;
    }
    // Non-blocking, so that TakeInput can read it when no press is waiting.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        *error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    listen_ = listen;
    mg_init_library(0);
    const std::string ports = listen.address + ":" + std::to_string(listen.port);
    // An open event stream occupies a thread for as long as its page lives. The 8 extra threads
    // keep presses and page loads served when kMaxPages streams are running.
    const std::string threads = std::to_string(kMaxPages + 8);
    const std::string requestSize = std::to_string(kMaxRequest);
    const std::string timeout =
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kTimeout).count());
    const char* options[] = {
        "listening_ports",
        ports.c_str(),
        "num_threads",
        threads.c_str(),
        "connection_queue",
        "16",
        "listen_backlog",
        "16",
        "max_request_size",
        requestSize.c_str(),
        "request_timeout_ms",
        timeout.c_str(),
        "enable_keep_alive",
        "no",
        "tcp_nodelay",
        "1",
        "enable_directory_listing",
        "no",
        "access_control_allow_origin",
        "",
        "access_control_allow_methods",
        "",
        "access_control_allow_headers",
        "",
        nullptr,
    };
    mg_callbacks callbacks{};
    callbacks.begin_request = OnRequest;
    // civetweb's own messages (a refused connection, a time-out) are not the person's business.
    callbacks.log_message = [](const mg_connection*, const char*) { return 1; };
    mg_init_data init{};
    init.callbacks = &callbacks;
    init.user_data = this;
    init.configuration_options = options;
    mg_error_data failure{};
    char why[256] = {};
    // civetweb writes its reason for a failed start into this buffer; it stays empty if there is
    // none to give.
    failure.text = why;
    failure.text_buffer_size = sizeof why;
    ctx_ = mg_start2(&init, &failure);
    if (ctx_ == nullptr) {
        *error = "cannot listen on " + ports + (why[0] != '\0' ? std::string(": ") + why : "");
        return false;
    }
    mg_server_port port{};
    // The port is read back because a request for port 0 lets the system choose, and both Url and
    // the Host check need the real number.
    if (mg_get_server_ports(ctx_, 1, &port) != 1) {
        Stop();
        *error = "cannot tell the port it listens on";
        return false;
    }
    port_ = port.port;
    return true;
}

// Ends the streams, then the server, then the descriptor, and the order matters. mg_stop waits for
// the worker threads, so a stream that had not been told to stop would hold it up. The ending
// streams still call Put, which writes to wakeFd_, so that is closed last. A second call finds
// nothing left to release.
void WebServer::Stop() {
    {
        // Setting the flag under the lock keeps a stream from missing it between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (ctx_ != nullptr) {
        mg_stop(ctx_);
        ctx_ = nullptr;
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
}

std::string WebServer::Url() const {
    std::string host = listen_.address;
    if (host == "0.0.0.0") {
        host = machineName_.empty() ? "127.0.0.1" : machineName_;
    }
    return "http://" + host + ":" + std::to_string(port_) + "/?token=" + token_;
}

std::vector<WebServer::Input> WebServer::TakeInput() {
    uint64_t count;
    if (wakeFd_ >= 0) {
        // Reading sets the eventfd's counter back to zero, however many presses were added. It is
        // done before the queue is emptied: a press arriving in between costs one needless
        // wake-up, whereas the other order could clear the signal of a press still waiting.
        [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
    }
    std::lock_guard lock(mutex_);
    std::vector<Input> taken(inputs_.begin(), inputs_.end());
    inputs_.clear();
    return taken;
}

// Queues an input and wakes the owner; false means the queue is full and the input was dropped.
bool WebServer::Put(Input input) {
    {
        std::lock_guard lock(mutex_);
        // A page that went away is always told, so that its hold ends.
        if (inputs_.size() >= kMaxWaiting && input.kind != Input::Kind::kPageGone) {
            return false;
        }
        inputs_.push_back(std::move(input));
    }
    const uint64_t one = 1;
    // The signal follows the push, so an owner that wakes finds the input already there.
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    return true;
}

// Makes `data` the current state of a part and wakes the streams. Only the latest event of each
// part is kept, so a slow page skips the states in between. A caller may publish unchanged data
// freely, as it wakes nobody.
void WebServer::Publish(const std::string& part, const std::string& data) {
    // One event: its name, then the data a line at a time (the stream's form).
    std::string event = "event: " + part + "\n";
    // The data "a\nb" becomes "data: a" and "data: b", and the browser joins them with a newline
    // again. Empty data still gives one empty data line.
    for (size_t at = 0;;) {
        const size_t end = data.find('\n', at);
        event += "data: ";
        event.append(data, at, end == std::string::npos ? std::string::npos : end - at);
        event += '\n';
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    event += '\n';
    {
        std::lock_guard lock(mutex_);
        Part& p = parts_[part];
        if (p.event && *p.event == event) {
            return;
        }
        // A new string replaces the old one instead of changing it, because a stream may still be
        // writing the old one outside the lock.
        p.event = std::make_shared<const std::string>(std::move(event));
        // The one counter runs across all parts, so a stream sees from a single number whether
        // anything has changed.
        p.version = ++version_;
    }
    changed_.notify_all();
}

int WebServer::Pages() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pages_.size());
}

// Takes a request through its checks in order: Host, origin, body, token, and only then the path.
// A caller without the token therefore cannot find out which paths exist.
int WebServer::Handle(mg_connection* conn) {
    const mg_request_info* ri = mg_get_request_info(conn);
    const char* host = mg_get_header(conn, "Host");
    if (host == nullptr || !HostAllowed(host, listen_, port_, machineName_)) {
        return Refuse(conn, 403, "this server answers to its own address only");
    }
    if (!OriginAllowed(mg_get_header(conn, "Origin"), mg_get_header(conn, "Sec-Fetch-Site"),
                       host)) {
        return Refuse(conn, 403, "requests of other sites are refused");
    }
    // A POST with a Content-Length of 0 passes, since presses carry everything in the query.
    if (ri->content_length > 0 || mg_get_header(conn, "Transfer-Encoding") != nullptr) {
        return Refuse(conn, 413, "no request has a body");
    }
    const bool get = std::strcmp(ri->request_method, "GET") == 0;
    const bool post = std::strcmp(ri->request_method, "POST") == 0;
    // A POST's token comes in its header only: a form of another site cannot set one.
    std::string token;
    if (const char* t = mg_get_header(conn, "X-Qarvo-Token")) {
        token = t;
    } else if (get) {
        // If the variable is absent or longer than 64 bytes, token stays empty, and SameToken
        // refuses that.
        Var(ri, "token", 64, &token);
    }
    if (!SameToken(token, token_)) {
        return Refuse(conn, 403, "the page's address has a token: open the address qarvo printed");
    }
    const std::string path = ri->local_uri != nullptr ? ri->local_uri : "";
    if (path == "/events") {
        if (!get) {
            return Refuse(conn, 405, "the event stream is read with GET");
        }
        Stream(conn);
        return 200;
    }
    if (path == "/remote" || path == "/key" || path == "/command") {
        if (!post) {
            return Refuse(conn, 405, "a press is sent with POST");
        }
        ReadInput(conn, path);
        return 200;
    }
    for (const WebAsset& asset : WebAssets()) {
        if (path == asset.path) {
            if (!get) {
                return Refuse(conn, 405, "the page is read with GET");
            }
            if (path != "/") {
                return Send(conn, 200, asset.type, asset.body);
            }
            // The page's own files are asked for with its token.
            std::string page(asset.body);
            // 7 is the length of "%TOKEN%". The token is hexadecimal digits only, so it cannot
            // bring in another marker to replace, and it needs no escaping in the page.
            for (size_t at = page.find("%TOKEN%"); at != std::string::npos;
                 at = page.find("%TOKEN%", at)) {
                page.replace(at, 7, token_);
            }
            return Send(conn, 200, asset.type, page);
        }
    }
    return Refuse(conn, 404, "no such page");
}

// Turns one POST into an Input and queues it. Each way out sends exactly one answer: 400 for a bad
// query, 409 for a page that is not open, 503 for a full queue, or 204.
void WebServer::ReadInput(mg_connection* conn, const std::string& path) {
    const mg_request_info* ri = mg_get_request_info(conn);
    std::string pageText;
    Input input;
    // At most 9 digits are let through, so the number stays at or below 999999999 and std::stoi
    // can neither throw nor overflow.
    if (!Var(ri, "page", 9, &pageText) || pageText.empty() ||
        pageText.find_first_not_of("0123456789") != std::string::npos) {
        Refuse(conn, 400, "page=N: the number the event stream gave");
        return;
    }
    input.page = std::stoi(pageText);
    if (path == "/remote") {
        std::string button, action;
        if (!Var(ri, "action", 8, &action) || (action != "down" && action != "up")) {
            Refuse(conn, 400, "action=down or action=up");
            return;
        }
        if (action == "down") {
            if (!Var(ri, "button", 16, &button)) {
                Refuse(conn, 400, "button=NAME: one of the remote's buttons");
                return;
            }
            for (const ButtonInfo& b : ButtonTable()) {
                if (button == b.name) {
                    input.button = b.button;
                }
            }
            // A name not in the table leaves the button as it was initialised, which this test
            // expects to be negative.
            if (input.button < 0) {
                Refuse(conn, 400, "no button of the remote is called " + button);
                return;
            }
            input.kind = Input::Kind::kButtonDown;
        } else {
            // A release names no button; the page number alone says whose hold ends.
            input.kind = Input::Kind::kButtonUp;
        }
    } else if (path == "/command") {
        static const std::pair<const char*, Command> kCommands[] = {
            {"key-map", Command::kKeyMap},        {"console-key", Command::kConsoleKey},
            {"console", Command::kToggleConsole}, {"power-cycle", Command::kPowerCycle},
            {"picture", Command::kPicture},       {"quit", Command::kQuit},
        };
        std::string name;
        bool found = false;
        if (Var(ri, "do", 16, &name)) {
            for (const auto& [n, c] : kCommands) {
                if (name == n) {
                    input.command = c;
                    found = true;
                }
            }
        }
        if (!found) {
            Refuse(conn, 400, "do=key-map, console-key, console, power-cycle, picture or quit");
            return;
        }
        input.kind = Input::Kind::kCommand;
    } else {
        // The limit of 24 bytes is the same as BrowserKey's longest name.
        if (!Var(ri, "key", 24, &input.keyName) || !BrowserKey(input.keyName, &input.key)) {
            Refuse(conn, 400, "key=NAME: a key as the browser names it");
            return;
        }
        input.kind = Input::Kind::kKey;
    }
    {
        std::lock_guard lock(mutex_);
        // A hold is ended by its page's stream at the latest, so a page without a stream must not
        // start one. The test and the insertion share one lock, as do the two erasures in Stream,
        // so holding_ never names a page missing from pages_.
        if (pages_.count(input.page) == 0) {
            Refuse(conn, 409, "no page " + pageText + " is open: load the page again");
            return;
        }
        if (input.kind == Input::Kind::kButtonDown) {
            holding_.insert(input.page);
        } else if (input.kind == Input::Kind::kButtonUp) {
            holding_.erase(input.page);
        }
    }
    if (!Put(std::move(input))) {
        Refuse(conn, 503, "the jukebox has presses waiting");
        return;
    }
    Send(conn, 204, "text/plain", {});
}

// Runs for the whole life of one open page, on that connection's worker thread. It gives the page
// its number, sends each part that changed, and reports the page as gone when a write fails or the
// server stops.
void WebServer::Stream(mg_connection* conn) {
    int page;
    {
        std::lock_guard lock(mutex_);
        // The count and the insertion below happen under one lock, so two connections cannot both
        // take the last place. Testing stopping_ keeps a new stream from opening while Stop is
        // waiting.
        if (stopping_ || static_cast<int>(pages_.size()) >= kMaxPages) {
            Refuse(conn, 503, "as many pages as the jukebox shows at once are open");
            return;
        }
        page = nextPage_++;
        pages_.insert(page);
    }
    // The page is registered before it learns its number, so its first press cannot be turned away
    // as coming from an unknown page.
    mg_printf(conn,
              "HTTP/1.1 200 OK\r\n%sContent-Type: text/event-stream; charset=utf-8\r\n\r\n"
              "event: hello\ndata: {\"page\":%d}\n\n",
              kHeaders, page);
    std::map<std::string, uint64_t> sent;
    std::unique_lock lock(mutex_);
    // With seen at 0 and nothing in `sent`, a new page gets the parts published so far without
    // waiting for the next change.
    uint64_t seen = 0;
    for (;;) {
        // A page holding a button is checked at an interval of its own, because if it vanishes the
        // hold lasts until a failed write reveals it.
        const auto check =
            holding_.count(page) != 0
                ? std::chrono::duration_cast<std::chrono::milliseconds>(kHoldingCheck)
                : std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAlive);
        const bool news =
            changed_.wait_for(lock, check, [&] { return stopping_ || version_ != seen; });
        if (stopping_) {
            break;
        }
        std::vector<std::shared_ptr<const std::string>> out;
        if (news) {
            seen = version_;
            for (const auto& [name, part] : parts_) {
                // If part a is at version 3 and b at 5, a page that was sent a at 3 and b at 4
                // gets only b.
                if (sent[name] != part.version) {
                    sent[name] = part.version;
                    out.push_back(part.event);
                }
            }
        }
        // Writing to a slow browser can block, and under the lock that would stall Publish and the
        // other pages. The shared pointers in `out` keep the events alive meanwhile.
        lock.unlock();
        bool ok = true;
        if (out.empty()) {
            ok = mg_write(conn, ":\n\n", 3) > 0; // finds a page that went away
        }
        for (const auto& event : out) {
            // After one failed write the remaining events are skipped.
            ok = ok && mg_write(conn, event->data(), event->size()) > 0;
        }
        lock.lock();
        if (!ok) {
            break;
        }
    }
    pages_.erase(page);
    holding_.erase(page);
    // Put locks mutex_ itself, so holding it here would block this thread for good.
    lock.unlock();
    Input gone;
    gone.kind = Input::Kind::kPageGone;
    gone.page = page;
    Put(std::move(gone));
}

} // namespace sim
