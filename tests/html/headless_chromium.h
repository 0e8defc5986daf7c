#pragma once

// Headless Chromium driven through the DevTools protocol on a pipe, so a
// test can wait until a page has drawn, press keys and click, and take
// screenshots when it chooses.

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fluxel::testing_support {

class HeadlessChromium {
public:
    using Json = nlohmann::json;
    using Clock = std::chrono::steady_clock;

    // A browser with a fresh profile in profile (an empty directory) and the
    // extra command-line flags, showing one blank page. Its output goes to
    // profile + ".log".
    HeadlessChromium(const std::string& executable, const std::string& profile,
                     const std::vector<std::string>& flags = {})
    {
        // A browser that ends early must fail the test, not kill it.
        std::signal(SIGPIPE, SIG_IGN);
        int toBrowser[2], fromBrowser[2];
        if (pipe2(toBrowser, O_CLOEXEC) != 0 || pipe2(fromBrowser, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes for the browser");
        std::vector<std::string> arguments = {executable,
                                              "--headless",
                                              "--remote-debugging-pipe",
                                              "--no-sandbox",
                                              "--disable-gpu",
                                              "--disable-quic",
                                              "--no-first-run",
                                              "--disable-background-networking",
                                              "--disable-component-update",
                                              "--disable-sync",
                                              "--hide-scrollbars",
                                              "--user-data-dir=" + profile};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        arguments.push_back("about:blank");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        process_ = fork();
        if (process_ == 0) {
            // A process group of its own, so that stopping it stops its
            // helper processes too, before the test removes their profile.
            setpgid(0, 0);
            // The protocol's descriptors: commands in on 3, answers out on
            // 4. Moved out of the way first, as the pipes may be 3 and 4
            // themselves, where dup2 would leave them closing on exec.
            const int commands = fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
            const int answers = fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
            dup2(commands, 3);
            dup2(answers, 4);
            const int log = ::open((profile + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(toBrowser[0]);
        close(fromBrowser[1]);
        commands_ = toBrowser[1];
        answers_ = fromBrowser[0];
        try {
            if (process_ < 0)
                throw std::runtime_error("cannot start " + executable);
            const Json page = send("Target.createTarget", {{"url", "about:blank"}}, false);
            session_ =
                send("Target.attachToTarget", {{"targetId", page["targetId"]}, {"flatten", true}}, false)["sessionId"];
        } catch (...) {
            stop();
            throw;
        }
    }

    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;
    ~HeadlessChromium() { stop(); }

    // A command to the page (or, with toPage false, to the browser); its
    // result. Throws on an error answer or after a minute without one.
    Json send(const std::string& method, const Json& parameters = Json::object(), bool toPage = true)
    {
        Json message = {{"id", ++lastId_}, {"method", method}, {"params", parameters}};
        if (toPage)
            message["sessionId"] = session_;
        const std::string text = message.dump() + '\0';
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t written = write(commands_, text.data() + sent, text.size() - sent);
            if (written < 0 && errno != EINTR)
                throw std::runtime_error("the browser stopped listening");
            sent += written > 0 ? std::size_t(written) : 0;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            const Json answer = Json::parse(nextMessage(method, deadline));
            if (answer.contains("id") && answer["id"] == lastId_) {
                if (answer.contains("error"))
                    throw std::runtime_error(method + ": " + answer["error"].dump());
                return answer["result"];
            }
            if (answer.contains("method"))
                events_.insert(answer["method"].get<std::string>());
        }
    }

    // The page's timers and clocks follow a virtual time from here on, which
    // stands still until advanceTime().
    void pauseTime() { send("Emulation.setVirtualTimePolicy", {{"policy", "pause"}}); }

    // Lets that many milliseconds of the page's virtual time pass, as fast
    // as its work allows, and returns once they have, time standing still
    // again.
    void advanceTime(int milliseconds)
    {
        const std::string expired = "Emulation.virtualTimeBudgetExpired";
        events_.erase(expired);
        send("Emulation.setVirtualTimePolicy", {{"policy", "advance"}, {"budget", milliseconds}});
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!events_.contains(expired)) {
            const Json message = Json::parse(nextMessage(expired, deadline));
            if (message.contains("method"))
                events_.insert(message["method"].get<std::string>());
        }
    }

    // The value of a JavaScript expression in the page.
    Json evaluate(const std::string& expression)
    {
        const Json result =
            send("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
        if (result.contains("exceptionDetails"))
            throw std::runtime_error(expression + ": " + result["exceptionDetails"].dump());
        return result["result"].value("value", Json());
    }

    // Polls until the expression is true; false if it is not within half a
    // minute (a machine busy with other tests can be slow). An expression
    // that throws, as one reading a page still on its way does, counts as
    // false.
    bool waitUntil(const std::string& expression)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            if (evaluate("(() => { try { return " + expression + "; } catch (error) { return false; } })()") == true)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void open(const std::string& url) { send("Page.navigate", {{"url", url}}); }

    // The page's viewport: width x height CSS pixels. (The window's own size
    // has a minimum and frames to allow for.) The device pixels a CSS pixel
    // are best set by the flag --force-device-scale-factor: emulating them
    // here draws fractional sizes differently from a real screen.
    void setViewport(int width, int height)
    {
        viewportWidth_ = width;
        viewportHeight_ = height;
        send("Emulation.setDeviceMetricsOverride",
             {{"width", width}, {"height", height}, {"deviceScaleFactor", 0}, {"mobile", false}});
    }

    // A browser zoom by factor on the page shown: a CSS pixel becomes factor
    // device pixels, and the window, whose device pixels stay, holds fewer
    // CSS pixels. (From a viewport set at a scale of 1.)
    void zoom(double factor)
    {
        send("Emulation.setDeviceMetricsOverride", {{"width", int(viewportWidth_ / factor)},
                                                    {"height", int(viewportHeight_ / factor)},
                                                    {"deviceScaleFactor", factor},
                                                    {"mobile", false}});
    }

    // The language the page finds in navigator.language, as "de-DE".
    void setLanguage(const std::string& language)
    {
        const std::string userAgent = send("Browser.getVersion", Json::object(), false)["userAgent"];
        send("Emulation.setUserAgentOverride", {{"userAgent", userAgent}, {"acceptLanguage", language}});
    }

    // Whether the page's media queries find that the user prefers reduced
    // motion.
    void setReducedMotion(bool reduced)
    {
        send("Emulation.setEmulatedMedia",
             {{"features", Json::array({{{"name", "prefers-reduced-motion"}, {"value", reduced ? "reduce" : ""}}})}});
    }

    // The visible part of the page as PNG bytes, in device pixels.
    std::vector<std::uint8_t> screenshot()
    {
        return DecodedBase64(send("Page.captureScreenshot", {{"format", "png"}})["data"].get<std::string>());
    }

    void click(int x, int y)
    {
        for (const char* type : {"mousePressed", "mouseReleased"})
            send("Input.dispatchMouseEvent",
                 {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}});
    }

    // A tap of one finger, as a touch screen gives it (with touch emulated).
    void tap(int x, int y)
    {
        send("Input.dispatchTouchEvent", {{"type", "touchStart"}, {"touchPoints", Json::array({{{"x", x}, {"y", y}}})}});
        send("Input.dispatchTouchEvent", {{"type", "touchEnd"}, {"touchPoints", Json::array()}});
    }

    void pressSpace()
    {
        send("Input.dispatchKeyEvent",
             {{"type", "keyDown"}, {"key", " "}, {"code", "Space"}, {"windowsVirtualKeyCode", 32}, {"text", " "}});
        send("Input.dispatchKeyEvent",
             {{"type", "keyUp"}, {"key", " "}, {"code", "Space"}, {"windowsVirtualKeyCode", 32}});
    }

private:
    void stop()
    {
        close(commands_);
        close(answers_);
        if (process_ > 0) {
            kill(-process_, SIGTERM);
            waitpid(process_, nullptr, 0);
            // The helpers end on their own a little later; a few seconds at most.
            for (int wait = 0; wait < 250 && kill(-process_, 0) == 0; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(-process_, SIGKILL);
        }
    }

    std::string nextMessage(const std::string& method, Clock::time_point deadline)
    {
        for (;;) {
            const std::size_t end = received_.find('\0');
            if (end != std::string::npos) {
                std::string message = received_.substr(0, end);
                received_.erase(0, end + 1);
                return message;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready{answers_, POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, int(left)) == 0)
                throw std::runtime_error("the browser did not answer " + method + " in time");
            char buffer[1 << 16];
            const ssize_t count = read(answers_, buffer, sizeof buffer);
            if (count == 0 || (count < 0 && errno != EINTR))
                throw std::runtime_error("the browser ended before answering " + method);
            if (count > 0)
                received_.append(buffer, std::size_t(count));
        }
    }

    static std::vector<std::uint8_t> DecodedBase64(const std::string& text)
    {
        static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::vector<std::uint8_t> bytes;
        unsigned bits = 0, count = 0;
        for (char c : text) {
            const std::size_t digit = digits.find(c);
            if (digit == std::string::npos)
                break;
            bits = bits << 6 | unsigned(digit);
            if ((count += 6) >= 8)
                bytes.push_back(std::uint8_t(bits >> (count -= 8)));
        }
        return bytes;
    }

    int viewportWidth_ = 800;
    int viewportHeight_ = 600;
    pid_t process_ = -1;
    int commands_ = -1;
    int answers_ = -1;
    int lastId_ = 0;
    std::string session_;
    std::string received_;
    std::set<std::string> events_; // the events that came, by name
};

} // namespace fluxel::testing_support
