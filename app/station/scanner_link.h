// The scanner connection as the program keeps it: the unit chosen last is
// connected at start (when the scanner client knows it), and again after
// accepted settings changed the choice or the chosen unit is no longer
// connected.
// Also what the rest of the program asks of the connected unit: its name and
// its preferred NFC readers.
//
// Main thread only. Without a scanner client nothing is connected.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings/uProgSettings.h"
#include "app/station/scan_road.h"

namespace velmora {

class TScannerDeviceEngineHandler;

class TScannerLink : public INfcPreferences {
public:
    TScannerLink(TScannerDeviceEngineHandler* scanner, TProgSettings& settings);

    // The unit named by "LastScannerName", when the client finds it and has
    // an active unit; its index becomes "LastScannerID".
    void connectLast();
    // After the settings were accepted: connects the chosen unit again
    // unless the choice is unchanged and the unit still connected (choosing
    // the same unit again is how a person asks for a lost connection back).
    void settingsAccepted(const TSettingsChange& change);
    // The connected unit's name; none when no unit is connected.
    std::optional<std::string> connectedName() const;
    std::vector<std::string> nfcPreferences() override;

private:
    void reconnect();

    TScannerDeviceEngineHandler* fScanner;
    TProgSettings& fSettings;
};

}  // namespace velmora
