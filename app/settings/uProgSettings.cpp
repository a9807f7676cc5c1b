#include "app/settings/uProgSettings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/app_folders.h"
#include "platform/atomic_file.h"
#include "platform/backslash_escapes.h"
#include "platform/console.h"
#include "platform/export_guard.h"
#include "platform/registry_store.h"

namespace velmora {

TProgSettings& ProgSettings()
{
    static TProgSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------
// Reading and writing the key

namespace {

// One step of the reading: false ends the reading (the registry's own rules:
// an absent text is "", an absent number or a value of the other type fails).
bool readText(const plat::RegistryKey& key, const char* name, std::string& field)
{
    if (!key.valueExists(name)) {
        field.clear();
        return true;
    }
    std::string v;
    if (!key.readString(name, v)) return false;
    field = v;
    return true;
}

bool readNumber(const plat::RegistryKey& key, const char* name, int32_t& field)
{
    int32_t v = 0;
    if (!key.readInt(name, v)) return false;
    field = v;
    return true;
}

// A number kept within [low, high]: a hand-edited or damaged file must not
// give the hide timer an interval that overflows.
bool readNumberIn(const plat::RegistryKey& key, const char* name, int32_t& field, int32_t low, int32_t high)
{
    if (!readNumber(key, name, field)) return false;
    field = std::clamp(field, low, high);
    return true;
}

bool readFlag(const plat::RegistryKey& key, const char* name, bool& field)
{
    int32_t v = 0;
    if (!key.readInt(name, v)) return false;
    field = v != 0;
    return true;
}

}  // namespace

void LoadSettings(TProgSettings& s)
{
    s = TProgSettings{};
    auto key = plat::RegistryKey::open(kVelmoraSettingsKey, false);
    if (!key) return;
    // The order is the order of reading: the first failure keeps the defaults
    // of that field and of every later one.
    (void)(readText(*key, "LangID", s.LangID) && readNumber(*key, "LastScannerID", s.LastScannerID) &&
           readText(*key, "LastScannerName", s.LastScannerName) && readFlag(*key, "GetPhoto", s.GetPhoto) &&
           readFlag(*key, "CompareChip", s.CompareChip) && readFlag(*key, "HideAge", s.HideAge) &&
           readFlag(*key, "ToFront", s.ToFront) && readFlag(*key, "AutoHide", s.AutoHide) &&
           readNumberIn(*key, "HideDelay", s.Hidedelay, kHideDelayMinSeconds, kHideDelayMaxSeconds) &&
           readNumber(*key, "BottomBorder", s.BottomBorder) && readNumber(*key, "TopBorder", s.TopBorder) &&
           readFlag(*key, "ShowGender", s.ShowGender) && readFlag(*key, "UseOutput", s.useOutput) &&
           readText(*key, "OutputUrl", s.outputUrl) && readFlag(*key, "KeepStats", s.keepstats));
}

bool SaveSettings(const TProgSettings& s)
{
    auto key = plat::RegistryKey::open(kVelmoraSettingsKey, true);
    if (!key) return false;
    auto& k = *key;
    return k.writeString("LangID", s.LangID) && k.writeString("LastScannerName", s.LastScannerName) &&
           k.writeInt("LastScannerID", s.LastScannerID) && k.writeInt("GetPhoto", s.GetPhoto ? 1 : 0) &&
           k.writeInt("CompareChip", s.CompareChip ? 1 : 0) && k.writeInt("HideAge", s.HideAge ? 1 : 0) &&
           k.writeInt("ToFront", s.ToFront ? 1 : 0) && k.writeInt("AutoHide", s.AutoHide ? 1 : 0) &&
           k.writeInt("Hidedelay", s.Hidedelay) && k.writeInt("BottomBorder", s.BottomBorder) &&
           k.writeInt("TopBorder", s.TopBorder) && k.writeInt("ShowGender", s.ShowGender ? 1 : 0) &&
           k.writeInt("UseOutput", s.useOutput ? 1 : 0) && k.writeString("OutputUrl", s.outputUrl) &&
           k.writeInt("KeepStats", s.keepstats ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Data folder

std::string GetDataFolder()
{
    // Per user, below the XDG data home: never a machine-wide folder that
    // other users could write, and never a root-level fallback.
    const std::string home = plat::dataHome();
    if (home.empty()) return {};
    const std::string dir = home + "/brelm/velmora";
    (void)plat::ensureDirectory(dir);
    return dir + "/";
}

// ---------------------------------------------------------------------------
// Start with the desktop session: an XDG autostart entry

namespace {

std::string runningProgramPath()
{
    std::string p = plat::executablePath();
    // The kernel marks a program file replaced while it runs.
    static const std::string deleted = " (deleted)";
    if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
        p.erase(p.size() - deleted.size());
    return p;
}

// Exec= value holding one quoted argument: inside the quotes '"', '`', '$'
// and '\' are escaped, '%' is doubled (field codes), and then the string
// escapes of a desktop entry value apply on top. The quoting is no plain
// backslash grammar ('%' doubles, an unescaped quote ends the argument), so
// it is written and read here; the value's escapes are the shared ones.
std::string execValueFor(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return plat::escapeBackslashes(quoted, plat::kDesktopEntryEscapes);
}

// The reverse: the single argument of an Exec= value, or nothing when the
// value is not exactly one argument.
std::optional<std::string> programFromExecValue(const std::string& value)
{
    const auto text = plat::unescapeBackslashes(value, plat::kDesktopEntryEscapes);
    if (!text) return std::nullopt;
    const std::string& unescaped = *text;
    if (!unescaped.empty() && unescaped.front() != '"') {
        // One unquoted argument: nothing in it that would need quoting.
        if (unescaped.find_first_of(" \t\n\"'\\`$<>~|&;*?#()%") != std::string::npos) return std::nullopt;
        return unescaped;
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') return std::nullopt;
    std::string arg;
    for (size_t i = 1; i + 1 < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (c == '\\') {
            if (i + 2 >= unescaped.size()) return std::nullopt;
            char n = unescaped[++i];
            if (n != '"' && n != '`' && n != '$' && n != '\\') return std::nullopt;
            arg += n;
        } else if (c == '%') {
            if (i + 2 >= unescaped.size() || unescaped[i + 1] != '%') return std::nullopt;
            arg += '%';
            ++i;
        } else if (c == '"') {
            return std::nullopt;  // a second argument
        } else {
            arg += c;
        }
    }
    return arg;
}

}  // namespace

std::string AutoStartEntryPath()
{
    const std::string home = plat::configHome();
    return home.empty() ? std::string() : home + "/autostart/velmora.desktop";
}

bool IsAutoStartFor(const std::string& programPath)
{
    std::ifstream in(AutoStartEntryPath(), std::ios::binary);
    if (!in) return false;
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Exec", 0) != 0) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = line.substr(0, eq);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name != "Exec") continue;
        size_t v = eq + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        auto program = programFromExecValue(line.substr(v));
        return program && !programPath.empty() && *program == programPath;
    }
    return false;
}

void SetAutoStartFor(bool flag, const std::string& programPath)
{
    const std::string file = AutoStartEntryPath();
    if (file.empty()) return;
    if (!flag) {
        ::unlink(file.c_str());
        return;
    }
    if (programPath.empty() || !plat::ensureDirectory(plat::dirName(file))) return;
    std::ostringstream entry;
    entry << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=Velmora\n"
          << "Exec=" << execValueFor(programPath) << "\n"
          << "Terminal=false\n"
          << "X-GNOME-Autostart-enabled=true\n";
    (void)plat::writeFileAtomic(file, entry.str());
}

bool IsAutoStart()
{
    return IsAutoStartFor(runningProgramPath());
}

void SetAutoStart(bool flag)
{
    SetAutoStartFor(flag, runningProgramPath());
}

// ---------------------------------------------------------------------------
// Life of the record

TSettingsLifetime::TSettingsLifetime()
{
    LoadSettings(ProgSettings());
}

TSettingsLifetime::~TSettingsLifetime()
{
    // Nothing may leave a destructor; a save that fails says so.
    try {
        if (!SaveSettings(ProgSettings()))
            plat::consoleLine("settings save at exit failed: " +
                              plat::RegistryKey::filePathFor(kVelmoraSettingsKey));
    } catch (...) {
        plat::reportCaughtException("settings save at exit");
    }
}

// ---------------------------------------------------------------------------
// SIGTERM / SIGINT -> orderly quit

namespace {

int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signo)
{
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool QuitOnTerminationSignals(QCoreApplication& app)
{
    static bool installed = false;
    if (installed) return true;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;

    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);  // owned by app
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app]() {
        char buf[16];
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        // exit(), not quit(): a quit request is dropped when a window refuses
        // to close, and the main window only hides itself on close.
        app.exit(0);
    });

    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // A second signal of the same kind takes the default action, so a shut-down
    // that hangs can still be ended.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    if (::sigaction(SIGTERM, &sa, nullptr) != 0 || ::sigaction(SIGINT, &sa, nullptr) != 0) return false;
    installed = true;
    return true;
}

}  // namespace velmora
