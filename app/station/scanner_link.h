// The scanner connection as the program keeps it: the unit chosen last is
// connected at start (when the scanner client knows it), and again after the
// settings changed the choice or the chosen unit is no longer connected.
// Also what the rest of the program asks of the connected unit: its name and
// its preferred NFC readers.
//
// Main thread only. Without a scanner client nothing is connected.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/station/scan_road.h"

namespace velmora {

class TScannerDeviceEngineHandler;
struct TProgSettings;

// The unit the settings name.
struct TScannerChoice {
    int32_t id = -1;
    std::string name;
};

class TScannerLink : public INfcPreferences {
public:
    TScannerLink(TScannerDeviceEngineHandler* scanner, TProgSettings& settings);

    // The unit named by "LastScannerName", when the client finds it and has
    // an active unit; its index becomes "LastScannerID".
    void connectLast();
    TScannerChoice choice() const;
    // After the settings were accepted: connects the chosen unit again
    // unless it is the unit chosen `before` and still connected.
    void reconnectAfterSettings(const TScannerChoice& before);
    // The connected unit's name; none when no unit is connected.
    std::optional<std::string> connectedName() const;
    std::vector<std::string> nfcPreferences() override;

private:
    void reconnect();

    TScannerDeviceEngineHandler* fScanner;
    TProgSettings& fSettings;
};

}  // namespace velmora
