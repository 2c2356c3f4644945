// The web page of the qarvo program as a person meets it: the program started with --ui web on
// the demo disk, its page loaded in Debian's chromium (headless, driven through its DevTools
// protocol), clicked and typed at as a mouse and a keyboard do, and the glass read back from the
// picture the page shows, against golden pictures. And the server as anyone on the machine meets
// it: requests without the token, of another site, of another form, answered with an error and
// never reaching the firmware.
//
// Every wait is for something the page or the program shows, with a time-out; the browser's
// tests skip, saying why, on a machine without chromium.
#include "support/Chromium.h"
#include "support/DemoDisk.h"
#include "support/Golden.h"

#include "sim/frontend/core/Pictures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::vector<uint8_t> FromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = c != '\0' ? std::strchr(digits, c) : nullptr;
        if (at == nullptr) {
            continue; // '=' and line ends
        }
        bits = (bits << 6) | static_cast<uint32_t>(at - digits);
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// The glass in a PNG (as the page's picture holds it) read as the LCD's text form; empty if it is
// no PNG.
std::string GlassOfPng(const std::vector<uint8_t>& bytes) {
    sim::GlassImage image;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (bytes.empty() || png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return "";
    }
    png.format = PNG_FORMAT_RGBA;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        return "";
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.zoom = image.width / 122;
    return sim::GlassImageText(image);
}

// qarvo --ui web on a copy of the demo disk; its address read from what it printed.
class WebRun {
public:
    explicit WebRun(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {QARVO_BINARY_DIR "/qarvo",
                                         "--ui",
                                         "web",
                                         "--no-sound",
                                         "--drive",
                                         "A=" + (disk_ / "A").string(),
                                         "--drive",
                                         "C=" + (disk_ / "C").string()};
        args.insert(args.end(), more.begin(), more.end());
        const std::string out = (disk_ / "out.txt").string(), err = (disk_ / "err.txt").string();
        pid_ = fork();
        if (pid_ == 0) {
            std::freopen("/dev/null", "r", stdin);
            std::freopen(out.c_str(), "w", stdout);
            std::freopen(err.c_str(), "w", stderr);
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        const auto until = Clock::now() + seconds(20);
        while (Clock::now() < until && !FindAddress(Err())) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
    }
    ~WebRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    const std::string& Url() const { return url_; }
    int Port() const { return port_; }
    const std::string& Token() const { return token_; }
    std::string Err() const { return disk_.Folder().Read("err.txt"); }
    std::string Out() const { return disk_.Folder().Read("out.txt"); }

    // The program's end after SIGINT (Ctrl-C in its terminal): its exit status, or -1 after the
    // time-out.
    int Interrupt() {
        kill(pid_, SIGINT);
        const auto until = Clock::now() + seconds(20);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                return -1;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // "http://127.0.0.1:PORT/?token=T" in what the program printed.
    bool FindAddress(const std::string& text) {
        const std::string start = "http://127.0.0.1:";
        const size_t at = text.find(start);
        if (at == std::string::npos) {
            return false;
        }
        const size_t port = at + start.size();
        const size_t slash = text.find("/?token=", port);
        const size_t token = slash + 8;
        if (slash == std::string::npos || slash == port || token + 32 > text.size() ||
            text.find_first_not_of("0123456789", port) != slash ||
            text.substr(token, 32).find_first_not_of("0123456789abcdef") != std::string::npos) {
            return false;
        }
        port_ = std::stoi(text.substr(port, slash - port));
        token_ = text.substr(token, 32);
        url_ = text.substr(at, token + 32 - at);
        return true;
    }

    DemoDisk disk_;
    pid_t pid_ = -1;
    std::string url_, token_;
    int port_ = 0;
};

// One connection to the server on loopback: `request` sent as it stands, then what came back
// until the server closed or `wait` passed.
std::string Exchange(int port, const std::string& request, milliseconds wait = seconds(10)) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        const auto until = Clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
            pollfd p{s, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char chunk[65536];
            const ssize_t n = recv(s, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            got.append(chunk, static_cast<size_t>(n));
        }
    }
    close(s);
    return got;
}

int StatusOf(const std::string& answer) {
    return answer.size() > 12 && answer.compare(0, 5, "HTTP/") == 0 ? std::atoi(&answer[9]) : 0;
}

// The glass of the first picture an event stream sends (read for a while), as text. Streams
// that were closed count until the server's next writes to them fail: until then it refuses
// more.
std::string StreamGlass(const WebRun& run) {
    std::string answer;
    const auto until = Clock::now() + seconds(10);
    do {
        answer = Exchange(run.Port(),
                          "GET /events?token=" + run.Token() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(run.Port()) + "\r\n\r\n",
                          milliseconds(1500));
    } while (StatusOf(answer) == 503 && Clock::now() < until);
    const size_t at = answer.find("event: glass\ndata: ");
    if (at == std::string::npos) {
        return "";
    }
    const size_t from = at + 19;
    return GlassOfPng(FromBase64(answer.substr(from, answer.find('\n', from) - from)));
}

#define SKIP_WITHOUT_CHROMIUM()                                                                    \
    const std::string browser = Chromium::Find();                                                  \
    if (browser.empty()) {                                                                         \
        GTEST_SKIP() << "the web page's tests need chromium (tools/setup.sh installs it)";         \
    }

// A tab of the page in the test's browser.
class Tab {
public:
    Tab(Chromium& chromium, const std::string& url) : c_(chromium), session_(c_.OpenTab(url)) {}

    const std::string& Session() const { return session_; }
    Chromium::Json Run(const std::string& script, milliseconds timeout = seconds(20)) {
        return c_.Evaluate(session_, script, timeout);
    }

    // The glass's picture once it is not `before` (at most the time-out), as the page holds it.
    std::string NextGlass(const std::string& before, milliseconds timeout = seconds(10)) {
        const Chromium::Json src =
            Run("new Promise((resolve) => {"
                "  const glass = document.getElementById('glass');"
                "  const done = () => { if (glass.src !== " +
                    Chromium::Json(before).dump() +
                    ") { resolve(glass.src); } };"
                    "  new MutationObserver(done).observe(glass, { attributes: true });"
                    "  setTimeout(() => resolve(glass.src), " +
                    std::to_string(timeout.count()) +
                    ");"
                    "  done();"
                    "})",
                timeout);
        return src.is_string() ? src.get<std::string>() : "";
    }
    static std::string TextOf(const std::string& src) {
        const size_t comma = src.find(',');
        return comma == std::string::npos ? "" : GlassOfPng(FromBase64(src.substr(comma + 1)));
    }
    // Pictures until the page shows the golden one; what differs after the time-out.
    std::string WaitForGolden(const std::string& golden, seconds timeout = seconds(20)) {
        const auto until = Clock::now() + timeout;
        std::string src;
        for (;;) {
            src = NextGlass(src, milliseconds(2000));
            const std::string differs = CompareGolden(golden, TextOf(src));
            if (differs.empty() || Clock::now() > until) {
                return differs;
            }
        }
    }
    // Whether a glass's text is the player's: the progress bar's frame across the bottom.
    static bool IsPlayer(const std::string& text) {
        const size_t line = 123; // 122 pixels and the line's end
        return text.size() == 32 * line &&
               text.compare(22 * line, 122, std::string(122, '#')) == 0 &&
               text.compare(31 * line, 122, std::string(122, '#')) == 0;
    }
    // The "Pause" box of the player, as a text of the glass shows it (rows 8 to 21, columns 46
    // to 79: the box and its word, without the time and the bar, which go on until the pause).
    static std::string PauseBox(const std::string& text) {
        std::string box;
        for (size_t row = 8; row <= 21 && (row + 1) * 123 <= text.size(); ++row) {
            box += text.substr(row * 123 + 46, 34) + "\n";
        }
        return box;
    }
    // Pictures until the page shows the player paused; false after the time-out.
    bool WaitForPause(seconds timeout = seconds(20)) {
        std::ifstream golden(QARVO_SOURCE_DIR "/tests/fixtures/lcd/window_paused.txt");
        const std::string paused((std::istreambuf_iterator<char>(golden)),
                                 std::istreambuf_iterator<char>());
        const auto until = Clock::now() + timeout;
        std::string src;
        while (Clock::now() < until) {
            src = NextGlass(src, milliseconds(2000));
            const std::string text = TextOf(src);
            if (PauseBox(text) == PauseBox(paused)) {
                return true;
            }
        }
        return false;
    }
    // Pictures until the page shows the player; false after the time-out.
    bool WaitForPlayer(seconds timeout = seconds(20)) {
        const auto until = Clock::now() + timeout;
        std::string src;
        while (Clock::now() < until) {
            src = NextGlass(src, milliseconds(2000));
            if (IsPlayer(TextOf(src))) {
                return true;
            }
        }
        return false;
    }

    // Until the page shows the device in that power state ("on", "off"); false after the
    // time-out.
    bool WaitForPower(const std::string& state, seconds timeout = seconds(20)) {
        const Chromium::Json shown =
            Run("new Promise((resolve) => {"
                "  const want = " +
                    Chromium::Json(state).dump() +
                    ";"
                    "  const done = () => { if (document.body.classList.contains('off') === "
                    "    (want === 'off')) { resolve(true); } };"
                    "  new MutationObserver(done).observe(document.body, { attributes: true });"
                    "  setTimeout(() => resolve(false), " +
                    std::to_string(std::chrono::milliseconds(timeout).count()) +
                    ");"
                    "  done();"
                    "})",
                timeout);
        return shown == true;
    }

    // Until the status line says `text` (or, with `shown` false, no longer says it); false
    // after the time-out.
    bool WaitForStatus(const std::string& text, bool shown = true, seconds timeout = seconds(10)) {
        const Chromium::Json seen =
            Run("new Promise((resolve) => {"
                "  const status = document.getElementById('status');"
                "  const done = () => { if (status.textContent.includes(" +
                    Chromium::Json(text).dump() + ") === " + (shown ? "true" : "false") +
                    ") { resolve(true); } };"
                    "  new MutationObserver(done).observe(status, { childList: true, "
                    "characterData: true, subtree: true });"
                    "  setTimeout(() => resolve(false), " +
                    std::to_string(std::chrono::milliseconds(timeout).count()) +
                    ");"
                    "  done();"
                    "})",
                timeout);
        return seen == true;
    }
    void MouseDown(const std::string& button) {
        const auto [x, y] = Button(button);
        c_.MouseDown(session_, x, y);
    }
    void MouseUp(const std::string& button) {
        const auto [x, y] = Button(button);
        c_.MouseUp(session_, x, y);
    }
    // The tab closed, as a person closes it (whatever its mouse button still holds).
    void Close() {
        const Chromium::Json info =
            c_.Call("Target.getTargetInfo", Chromium::Json::object(), session_);
        c_.Call("Target.closeTarget",
                {{"targetId", info.contains("targetInfo") ? info["targetInfo"].value("targetId", "")
                                                          : std::string()}});
    }

    // The middle of a drawn button of the remote, in the page's coordinates.
    std::pair<double, double> Button(const std::string& name) {
        const Chromium::Json r = Run("(() => { const b = document.querySelector("
                                     "'#remote button[data-button=\"" +
                                     name +
                                     "\"]');"
                                     "  if (!b) { return null; }"
                                     "  const r = b.getBoundingClientRect();"
                                     "  return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        if (!r.is_array()) {
            ADD_FAILURE() << "no button " << name << " on the page";
            return {0, 0};
        }
        return {r[0].get<double>(), r[1].get<double>()};
    }
    void Click(const std::string& button) {
        const auto [x, y] = Button(button);
        c_.Click(session_, x, y);
    }
    // A key typed on the page (the browser's key name, and the text it types), the tab in front
    // as a person's would be.
    void Type(const std::string& key, const std::string& text) {
        c_.Call("Page.bringToFront", Chromium::Json::object(), session_);
        Run("window.qarvoKeys = []; document.addEventListener('keydown', "
            "(e) => window.qarvoKeys.push(e.key)); true");
        c_.Call("Input.dispatchKeyEvent", {{"type", "keyDown"}, {"key", key}, {"text", text}},
                session_);
        c_.Call("Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", key}}, session_);
        EXPECT_EQ(Run("window.qarvoKeys"), Chromium::Json::array({key})) << "the page's keys";
    }

private:
    Chromium& c_;
    std::string session_;
};

} // namespace

// The page in a browser: it shows the folder list; a click on PLAY in one page plays the first
// track and Space typed in another pauses it, and both pages show the paused player. Without the
// token the browser gets nothing but the refusal. The click's way to the glass in the page is
// measured on the wall clock (the figure, not a limit: the frame on the air and the browser's
// pass take most of it).
TEST(WebPage, InChromiumAClickPlaysAndEveryPageSeesIt) {
    SKIP_WITHOUT_CHROMIUM();
    WebRun run;
    ASSERT_FALSE(run.Url().empty()) << "no address printed: " << run.Err();
    Chromium chromium;
    ASSERT_TRUE(chromium.Start(browser)) << "chromium did not start";
    Tab one(chromium, run.Url()), two(chromium, run.Url());
    EXPECT_EQ(one.WaitForGolden("browser_root"), "");
    EXPECT_EQ(two.WaitForGolden("browser_root"), "");
    EXPECT_NE(one.Run("document.getElementById('status').textContent").dump().find("backlight"),
              std::string::npos);

    // The click, timed from the button's pointerdown to each new picture in the page.
    one.Run("window.qarvoSeen = [];"
            "document.getElementById('remote').addEventListener('pointerdown', () => {"
            "  const t0 = performance.now();"
            "  const glass = document.getElementById('glass');"
            "  new MutationObserver(() => window.qarvoSeen.push("
            "    { ms: performance.now() - t0, src: glass.src })"
            "  ).observe(glass, { attributes: true });"
            "}, { once: true }); true");
    one.Click("PLAY");
    EXPECT_TRUE(one.WaitForPlayer()) << "no player after PLAY";
    double ms = -1;
    for (const Chromium::Json& seen : one.Run("window.qarvoSeen")) {
        if (Tab::IsPlayer(Tab::TextOf(seen.value("src", "")))) {
            ms = seen.value("ms", -1.0);
            break;
        }
    }
    ASSERT_GE(ms, 0) << "no picture of the player came after the click";
    RecordProperty("click_to_page_glass_ms", std::to_string(ms));
    std::printf("a click on PLAY to the player in the page: %.0f ms of wall clock\n", ms);
    EXPECT_TRUE(two.WaitForPlayer()) << "the other page shows no player";
    two.Type(" ", " ");
    EXPECT_TRUE(two.WaitForPause()) << "Space typed in the other page pauses";
    EXPECT_TRUE(one.WaitForPause()) << "and the first page sees it";

    // POWER on one page switches the device off: every page shows it off, and the program
    // stays; POWER on the other switches it on again, a fresh boot to the folder list.
    one.Click("POWER");
    EXPECT_TRUE(two.WaitForPower("off")) << "the other page shows the device off";
    two.Click("POWER");
    EXPECT_TRUE(one.WaitForPower("on"));
    EXPECT_EQ(one.WaitForGolden("browser_root"), "") << "the new boot's list";

    // Without the token: the refusal, nothing of the jukebox.
    Tab stranger(chromium, "http://127.0.0.1:" + std::to_string(run.Port()) + "/");
    const Chromium::Json text = stranger.Run(
        "new Promise((resolve) => { const look = () => document.readyState === 'complete' ?"
        "  resolve(document.body.innerText) : setTimeout(look, 20); look(); })");
    EXPECT_NE(text.dump().find("token"), std::string::npos) << text.dump();
    const Chromium::Json status = one.Run("fetch('/events').then((r) => r.status)");
    EXPECT_EQ(status, 403);
    EXPECT_EQ(run.Interrupt(), 130) << run.Err();
}

// A drawn button is held while the mouse button is down on it, as every page shows; letting go
// ends the hold, and so does closing the page that holds it, the mouse button still down.
TEST(WebPage, AHeldButtonIsHeldUntilLetGoOrUntilItsPageCloses) {
    SKIP_WITHOUT_CHROMIUM();
    WebRun run;
    ASSERT_FALSE(run.Url().empty()) << "no address printed: " << run.Err();
    Chromium chromium;
    ASSERT_TRUE(chromium.Start(browser)) << "chromium did not start";
    Tab one(chromium, run.Url()), two(chromium, run.Url());
    EXPECT_EQ(one.WaitForGolden("browser_root"), "");

    one.MouseDown("VOL_UP");
    EXPECT_TRUE(two.WaitForStatus("holding VOL_UP")) << "the other page sees the hold";
    one.MouseUp("VOL_UP");
    EXPECT_TRUE(two.WaitForStatus("holding", false)) << "let go";

    one.MouseDown("VOL_DOWN");
    EXPECT_TRUE(two.WaitForStatus("holding VOL_DOWN"));
    one.Close();
    EXPECT_TRUE(two.WaitForStatus("holding", false)) << "the page that held it closed";
    EXPECT_EQ(run.Interrupt(), 130) << run.Err();
}

// What anyone on the machine may send: each request without the token, of another site (a page
// elsewhere, or a name of another site that its DNS turned to this machine's address), of
// another form, too large, or one stream too many, gets its error; afterwards the jukebox still
// shows its folder list, as nothing reached the firmware.
TEST(WebPage, RequestsOtherThanThePagesAreRefused) {
    WebRun run;
    ASSERT_FALSE(run.Url().empty()) << "no address printed: " << run.Err();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(run.Port()) + "\r\n";
    const std::string token = run.Token(), wrong = std::string(32, '0');
    const std::string press = "POST /remote?page=1&action=down&button=POWER HTTP/1.1\r\n" + host;
    struct Case {
        std::string what, request;
        int status;
    };
    const Case cases[] = {
        {"the page without the token", "GET / HTTP/1.1\r\n" + host + "\r\n", 403},
        {"the page with a wrong token", "GET /?token=" + wrong + " HTTP/1.1\r\n" + host + "\r\n",
         403},
        {"the stream without the token", "GET /events HTTP/1.1\r\n" + host + "\r\n", 403},
        {"a press with the token in its address only",
         "POST /remote?page=1&action=down&button=POWER&token=" + token + " HTTP/1.1\r\n" + host +
             "\r\n",
         403},
        {"a press without the token", press + "\r\n", 403},
        {"a name of another site (DNS rebinding)",
         "GET /?token=" + token + " HTTP/1.1\r\nHost: jukebox.attacker.example:" +
             std::to_string(run.Port()) + "\r\n\r\n",
         403},
        {"no Host", "GET /?token=" + token + " HTTP/1.0\r\n\r\n", 403},
        {"a press from a page of another site",
         press + "X-Qarvo-Token: " + token + "\r\nOrigin: http://attacker.example\r\n\r\n", 403},
        {"a press that another site's page asks for",
         press + "X-Qarvo-Token: " + token + "\r\nSec-Fetch-Site: cross-site\r\n\r\n", 403},
        {"another site's pre-flight",
         "OPTIONS /remote HTTP/1.1\r\n" + host +
             "Origin: http://attacker.example\r\nAccess-Control-Request-Method: POST\r\n"
             "Access-Control-Request-Headers: x-qarvo-token\r\n\r\n",
         403},
        {"a press from no page that is open", press + "X-Qarvo-Token: " + token + "\r\n\r\n", 409},
        {"a button the remote has not",
         "POST /remote?page=1&action=down&button=SELF_DESTRUCT HTTP/1.1\r\n" + host +
             "X-Qarvo-Token: " + token + "\r\n\r\n",
         400},
        {"a key that is none",
         "POST /key?page=1&key=%1B%5B2J HTTP/1.1\r\n" + host + "X-Qarvo-Token: " + token +
             "\r\n\r\n",
         400},
        {"a press with a body",
         press + "X-Qarvo-Token: " + token + "\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"a press read with GET",
         "GET /remote?page=1&action=up&token=" + token + " HTTP/1.1\r\n" + host + "\r\n", 405},
        {"no such page", "GET /../../etc/passwd?token=" + token + " HTTP/1.1\r\n" + host + "\r\n",
         404},
        {"a request line that is none", "HELLO\r\n\r\n", 400},
        {"a header larger than any request",
         "GET /?token=" + token + " HTTP/1.1\r\n" + host + "X-Padding: " + std::string(20000, 'a') +
             "\r\n\r\n",
         400},
    };
    for (const Case& c : cases) {
        const std::string answer = Exchange(run.Port(), c.request);
        EXPECT_EQ(StatusOf(answer), c.status) << c.what << ":\n" << answer.substr(0, 400);
        EXPECT_EQ(answer.find("Access-Control-Allow"), std::string::npos) << c.what;
    }

    // kMaxPages streams open at once, then one more.
    std::vector<std::thread> streams;
    std::vector<std::string> answers(9);
    for (size_t i = 0; i < answers.size(); ++i) {
        streams.emplace_back([&, i] {
            answers[i] =
                Exchange(run.Port(), "GET /events?token=" + token + " HTTP/1.1\r\n" + host + "\r\n",
                         milliseconds(1500));
        });
    }
    for (std::thread& t : streams) {
        t.join();
    }
    int refused = 0;
    for (const std::string& a : answers) {
        refused += StatusOf(a) == 503;
        EXPECT_TRUE(StatusOf(a) == 200 || StatusOf(a) == 503) << a.substr(0, 200);
    }
    EXPECT_EQ(refused, 1);

    EXPECT_EQ(CompareGolden("browser_root", StreamGlass(run)), "");
    EXPECT_EQ(run.Interrupt(), 130) << run.Err();
    EXPECT_EQ(run.Out().find("Write A:\\QARVO.INI"), std::string::npos) << run.Out();
}
