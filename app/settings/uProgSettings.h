// The program's user settings: one record held for the whole run, read from
// the per-user key "Software\brelm\velmora" at start and written back at exit.
// Also the start-with-the-desktop-session switch, the program's data folder,
// and the orderly quit on SIGTERM/SIGINT that lets the exit path save.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
class QCoreApplication;

namespace velmora {

inline constexpr const char* kVelmoraSettingsKey = "Software\\brelm\\velmora";

struct TProgSettings {
    std::string LangID = "nl_NL";   // language applied at start
    int32_t LastScannerID = -1;     // scanner unit to connect; -1 = none
    std::string LastScannerName;    // name of that unit
    bool GetPhoto = false;          // read and show the chip photo
    bool CompareChip = false;       // compare MRZ and chip
    bool HideAge = false;           // hide the age digits
    bool ToFront = true;            // kept and edited only
    bool AutoHide = true;           // hide the window after a verdict
    int32_t Hidedelay = 5;          // seconds before that hiding, 1 to 60
    bool ShowGender = false;        // show the gender word
    int32_t BottomBorder = 18;      // below it: "agefail"
    int32_t TopBorder = 18;         // below it: "agebetween"
    bool StartWithWindows = false;  // declared only; the autostart entry is the state
    bool useOutput = false;         // post each scan outcome
    std::string outputUrl;          // target of that post
    bool keepstats = false;         // store a statistics row per verdict
};

// What accepted settings changed that the running program acts on (the
// settings dialog gives it; the station acts on it).
struct TSettingsChange {
    bool scannerChoice = false;  // another scanner unit was chosen (index or name)
};

// The hide delay's range in seconds, as the settings dialog offers it; a
// stored value outside it is read as its nearest end.
inline constexpr int32_t kHideDelayMinSeconds = 1;
inline constexpr int32_t kHideDelayMaxSeconds = 60;

// The one record of the program (main thread only).
TProgSettings& ProgSettings();

// Defaults, then the key. A missing key leaves the defaults; an absent text
// reads as ""; an absent number or any value of the wrong type ends the
// reading there, silently, the rest keeping their defaults. The hide delay
// is brought into its range.
void LoadSettings(TProgSettings& settings);
// Writes the record to the key (created when missing). A failed write ends the
// writing; what was written stays. Gives false when any write failed.
bool SaveSettings(const TProgSettings& settings);

// The program's data folder, $XDG_DATA_HOME/brelm/velmora/ (ends in "/"),
// created with its parents when missing; a failure to create it is ignored.
// "" when the user has no home folder (plat::homeDirProblem says why).
std::string GetDataFolder();

// Start with the desktop session: the autostart entry
// $XDG_CONFIG_HOME/autostart/velmora.desktop. True only when the entry exists
// and its command is exactly the running program's path.
bool IsAutoStart();
// true: writes the entry for the running program; false: removes it (even
// when it points at another copy). Nothing happens when the folder cannot be
// made or the file cannot be written.
void SetAutoStart(bool flag);
// The same for a given program path (what the two above use; tests use it).
bool IsAutoStartFor(const std::string& programPath);
void SetAutoStartFor(bool flag, const std::string& programPath);
// "" when the user has no home folder: then there is no entry to read or write.
std::string AutoStartEntryPath();

// Loads the global record when made and saves it when destroyed: the program
// holds one for the whole run, so every way out of the event loop (the
// close command, SIGTERM, SIGINT) passes through the save. A save that
// fails says so on the console (the key's file, or the type it caught).
class TSettingsLifetime {
public:
    TSettingsLifetime();
    ~TSettingsLifetime();
    TSettingsLifetime(const TSettingsLifetime&) = delete;
    TSettingsLifetime& operator=(const TSettingsLifetime&) = delete;
};

// Turns SIGTERM and SIGINT into app.exit(0) on the event loop (self-pipe
// watched by a socket notifier), so the normal shut-down runs and saves;
// every event loop ends, modal ones included, even when a window would
// refuse to close.
// Nothing is done inside the signal handler but one write(). Call once, after
// the application object exists; false when the pipe or handlers cannot be set.
bool QuitOnTerminationSignals(QCoreApplication& app);

}  // namespace velmora
