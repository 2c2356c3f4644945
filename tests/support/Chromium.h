// Debian's chromium, headless, driven through its DevTools protocol over a pipe
// (--remote-debugging-pipe: commands on its descriptor 3, answers and events on 4, each a JSON
// text ended by a NUL byte), so that a test loads a page, clicks and reads it as a person's
// browser does. No network but what the page itself asks for: the browser's own background
// traffic (updates, sync, metrics) is switched off.
//
// Every call waits for its answer with a time-out and fails the test when none comes.
#pragma once

#include "TempFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

class Chromium {
public:
    using Json = nlohmann::json;
    using Clock = std::chrono::steady_clock;

    // The browser to run: $QARVO_CHROMIUM, else chromium on the PATH; empty when none.
    static std::string Find() {
        if (const char* set = std::getenv("QARVO_CHROMIUM"); set != nullptr && *set != '\0') {
            return access(set, X_OK) == 0 ? set : "";
        }
        const char* path = std::getenv("PATH");
        std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
        for (size_t at = 0; at <= dirs.size();) {
            const size_t end = std::min(dirs.find(':', at), dirs.size());
            const std::string candidate = dirs.substr(at, end - at) + "/chromium";
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            at = end + 1;
        }
        return {};
    }

    Chromium() = default;
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;
    ~Chromium() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (toBrowser_ >= 0) {
            close(toBrowser_);
        }
        if (fromBrowser_ >= 0) {
            close(fromBrowser_);
        }
    }

    bool Start(const std::string& browser) {
        int in[2], out[2]; // the browser's descriptor 3 reads in[0], 4 writes out[1]
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        std::vector<std::string> args = {browser,
                                         "--headless",
                                         "--remote-debugging-pipe",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--disable-extensions",
                                         "--disable-default-apps",
                                         "--mute-audio",
                                         "--password-store=basic",
                                         "--window-size=1100,900",
                                         "--user-data-dir=" + profile_.Path()};
        // The sandbox refuses to start as root; a user's run keeps it.
        if (geteuid() == 0) {
            args.push_back("--no-sandbox");
        }
        args.push_back("about:blank");
        pid_ = fork();
        if (pid_ == 0) {
            // Out of the way first: a pipe's own descriptor may be 3 or 4.
            const int reads = fcntl(in[0], F_DUPFD, 10), writes = fcntl(out[1], F_DUPFD, 10);
            dup2(reads, 3);
            dup2(writes, 4);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            for (int fd = 5; fd < 256; ++fd) {
                close(fd);
            }
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toBrowser_ = in[1];
        fromBrowser_ = out[0];
        return pid_ > 0 && Call("Browser.getVersion", Json::object()).contains("product");
    }

    // A command and its result (an empty object, with a test failure, on an error or none).
    Json Call(const std::string& method, Json params, const std::string& session = "",
              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const int id = ++lastId_;
        Json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
        if (!session.empty()) {
            message["sessionId"] = session;
        }
        std::string text = message.dump();
        text.push_back('\0');
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = write(toBrowser_, text.data() + at, text.size() - at);
            if (n <= 0) {
                ADD_FAILURE() << "chromium: cannot send " << method;
                return Json::object();
            }
            at += static_cast<size_t>(n);
        }
        const auto until = Clock::now() + timeout;
        for (;;) {
            for (size_t end; (end = buffer_.find('\0')) != std::string::npos;) {
                Json answer = Json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                if (answer.is_object() && answer.value("id", 0) == id) {
                    if (answer.contains("error")) {
                        ADD_FAILURE() << "chromium: " << method << ": " << answer["error"].dump();
                        return Json::object();
                    }
                    return answer["result"];
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd p{fromBrowser_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                ADD_FAILURE() << "chromium: no answer to " << method;
                return Json::object();
            }
            char chunk[65536];
            const ssize_t n = read(fromBrowser_, chunk, sizeof chunk);
            if (n <= 0) {
                ADD_FAILURE() << "chromium: the browser went away during " << method;
                return Json::object();
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // A new tab on `url`, attached and loaded: its session for the commands below.
    std::string OpenTab(const std::string& url) {
        const Json target = Call("Target.createTarget", {{"url", "about:blank"}});
        const Json attached = Call("Target.attachToTarget",
                                   {{"targetId", target.value("targetId", "")}, {"flatten", true}});
        const std::string session = attached.value("sessionId", "");
        // The navigation is committed when it answers; its document then loads.
        Call("Page.navigate", {{"url", url}}, session);
        Evaluate(session, "new Promise((loaded) => document.readyState === 'complete' ? "
                          "loaded(true) : addEventListener('load', () => loaded(true)))");
        return session;
    }

    // A script's value in the tab (a promise is waited for); null with a test failure when it
    // threw.
    Json Evaluate(const std::string& session, const std::string& script,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const Json r =
            Call("Runtime.evaluate",
                 {{"expression", script}, {"awaitPromise", true}, {"returnByValue", true}}, session,
                 timeout + std::chrono::seconds(5));
        if (r.contains("exceptionDetails")) {
            ADD_FAILURE() << "in the page: " << r["exceptionDetails"].dump();
            return nullptr;
        }
        return r.contains("result") ? r["result"].value("value", Json()) : Json();
    }

    // A person's mouse on the page at (x, y): the left button down, then up. The tab comes to
    // the front first, as a person's would (a tab behind another takes its input late).
    void MouseDown(const std::string& session, double x, double y) {
        Call("Page.bringToFront", Json::object(), session);
        Call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}}, session);
        Call("Input.dispatchMouseEvent",
             {{"type", "mousePressed"},
              {"x", x},
              {"y", y},
              {"button", "left"},
              {"buttons", 1},
              {"clickCount", 1}},
             session);
    }
    void MouseUp(const std::string& session, double x, double y) {
        Call("Input.dispatchMouseEvent",
             {{"type", "mouseReleased"},
              {"x", x},
              {"y", y},
              {"button", "left"},
              {"buttons", 0},
              {"clickCount", 1}},
             session);
    }
    void Click(const std::string& session, double x, double y) {
        MouseDown(session, x, y);
        MouseUp(session, x, y);
    }

private:
    TempFolder profile_;
    pid_t pid_ = -1;
    int toBrowser_ = -1, fromBrowser_ = -1;
    int lastId_ = 0;
    std::string buffer_;
};
