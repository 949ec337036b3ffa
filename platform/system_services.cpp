// System services: the screen saver held off, the code page from the locale, starting sibling
// programs without a shell (and reaping them as they end), local time with milliseconds, the system directory and one entry
// of an ini-style file there.
#include "platform/system_services.h"
#include "platform/files.h"

#include "platform/core_state.h"
#include "platform/desktop_screen_saver.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSocketNotifier>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Started programs not yet reaped, for the systems without process descriptors.
std::vector<pid_t> children;

// A started program is reaped as soon as it ends, without the program ever waiting for it: its
// process descriptor (pidfd, Linux 5.3) turns readable when it ends, which wakes the event loop
// even while it waits for input, and the notifier then collects the status. Without
// descriptors the program is reaped at the next turn of the message loop or the next start.
void reapWhenEnded(pid_t pid) {
#ifdef SYS_pidfd_open
    const int descriptor = qApp ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (descriptor >= 0) {
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == 0) return;   // still running
            notifier->setEnabled(false);
            notifier->deleteLater();
        });
        QObject::connect(notifier, &QObject::destroyed, [descriptor] { close(descriptor); });
        return;
    }
#endif
    children.push_back(pid);
}

bool isExecutableFile(const std::string& path) {
    struct stat info{};
    // Directories can carry the execute bit too, so the regular-file test is what keeps a folder
    // of the same name from matching.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string currentDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

std::string programDirectory() {
    char buffer[4096];
    // readlink writes no terminator, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string systemDirectory() {
    const char* configured = std::getenv("ZEPHOS_SYSTEM_DIR");
    // A variable that is set but empty counts as unset.
    return configured && *configured ? std::string(configured) : std::string("/etc");
}

std::string lowered(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trimmed(const std::string& s) {
    auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// Cuts the value to fit and always terminates it, returning the length without the terminator:
// "Bitmap" into a size of 4 gives "Bit" and 3. A null buffer or a size below 1 gives 0 and writes
// nothing.
int copyOut(const std::string& value, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    int n = std::min(static_cast<int>(value.size()), size - 1);
    std::memcpy(buffer, value.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

}  // namespace

void reapChildren() {
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](pid_t pid) {
                                      int status = 0;
                                      pid_t r = waitpid(pid, &status, WNOHANG);
                                      // With WNOHANG a running child yields 0 and stays listed. An
                                      // error also drops the id, since there is nothing left to
                                      // wait for. Waiting by id leaves children started elsewhere
                                      // alone.
                                      return r == pid || r < 0;
                                  }),
                   children.end());
}

// The screen saver is held off in both ways there are: the X11 display's suspension and the
// desktop service's inhibit (desktop_screen_saver.h), each where it exists; or, in tests, a
// stand-in of the layer's own.
bool getScreenSaverActive() {
    if (core().standInScreenSaver >= 0) return core().standInScreenSaver == 1;
    if (x11ScreenSaverActive()) return true;
    return !desktopScreenSaverHeld() && desktopScreenSaverPresent();
}

// Both holds are seen by every client at once; telling the windows is what notifyOthers adds.
bool setScreenSaverActive(bool active, bool notifyOthers) {
    bool switched = true;
    if (core().standInScreenSaver >= 0) {
        core().standInScreenSaver = active ? 1 : 0;
    } else {
        switched = switchX11ScreenSaver(active);
        if (active) {
            releaseDesktopScreenSaver();
        } else if (!desktopScreenSaverHeld() && desktopScreenSaverPresent()) {
            // The hold is tried before switched is read, so a failed X11 switch does not skip the
            // desktop service, yet still makes the result false.
            switched = holdDesktopScreenSaver() && switched;
        }
    }
    if (switched && notifyOthers) {
        for (Window* window : core().topLevels) {
            postMessage(window, msgSettingChange, 0, 0);
        }
    }
    return switched;
}

unsigned getAnsiCodePage() {
    return QLocale::system().language() == QLocale::Japanese ? 932u : 1252u;
}

bool startProgram(const char* bareName, ProgramSearch search) {
    reapChildren();
    if (!bareName || !*bareName) return false;
    std::string name(bareName);
    // A bare name only: no directories, no parent references smuggled in.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
        return false;
    std::vector<std::string> folders{currentDirectory()};
    if (search == ProgramSearch::Wide) {
        folders.push_back(systemDirectory());
        std::string own = programDirectory();
        if (!own.empty()) folders.push_back(own);
        const char* path = std::getenv("PATH");
        std::string list = path ? path : "";
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string entry = list.substr(start, end - start);
            folders.push_back(entry.empty() ? currentDirectory() : entry);
            start = end + 1;
        }
    }
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + name;
        if (!isExecutableFile(candidate)) continue;
        char* argv[] = {name.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, candidate.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
        reapWhenEnded(pid);
        return true;
    }
    return false;
}

LocalTime getLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    localtime_r(&now.tv_sec, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    // Seconds and milliseconds come from one clock reading, so they cannot disagree; 987654321 ns
    // gives 987.
    t.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

// A result smaller than size means success. For "/etc", a size of 5 copies it and returns 4, while
// a size of 4 returns 5.
int getSystemDirectory(char* buffer, int size) {
    std::string folder = systemDirectory();
    // Too small a buffer: nothing copied, the size needed (terminator included) returned.
    if (!buffer || size <= static_cast<int>(folder.size())) return static_cast<int>(folder.size()) + 1;
    return copyOut(folder, buffer, size);
}

int getWindowsDirectory(char* buffer, int size) { return getSystemDirectory(buffer, size); }

// Section and key match without regard to case, and the first matching key wins. The default
// serves for null arguments, an unreadable file or no match, but a key with nothing after its
// equals sign gives an empty string.
int readIniString(const char* section, const char* key, const char* defaultValue, char* buffer,
                  int size, const char* filePath) {
    std::string fallback = defaultValue ? defaultValue : "";
    if (!section || !key || !filePath) return copyOut(fallback, buffer, size);
    std::ifstream file(filePath);
    if (!file) return copyOut(fallback, buffer, size);
    std::string wantedSection = lowered(section);
    std::string wantedKey = lowered(key);
    std::string line;
    bool inSection = false;
    while (std::getline(file, line)) {
        std::string text = trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text.front() == '[') {
            auto close = text.find(']');
            // A header without a closing bracket ends the current section.
            inSection = close != std::string::npos && lowered(trimmed(text.substr(1, close - 1))) == wantedSection;
            continue;
        }
        if (!inSection) continue;
        auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        if (lowered(trimmed(text.substr(0, equals))) != wantedKey) continue;
        std::string value = trimmed(text.substr(equals + 1));
        // One matching pair of quotes is removed after trimming, so blanks inside them survive: '
        // a ' in quotes keeps both spaces. The length test stops a lone quote from counting as
        // both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return copyOut(value, buffer, size);
    }
    return copyOut(fallback, buffer, size);
}

}  // namespace platform
