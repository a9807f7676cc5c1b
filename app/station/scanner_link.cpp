/*
 * Keeps the chosen scanner unit connected. It finds the unit by LastScannerName at start and
 * reconnects it by LastScannerID after settings change; without a scanner client nothing connects.
 */
#include "app/station/scanner_link.h"

#include <cstring>

#include "app/clients/uQuorvixHandler.h"
#include "app/settings/uProgSettings.h"

namespace velmora {

TScannerLink::TScannerLink(TScannerDeviceEngineHandler* scanner, TProgSettings& settings)
    : fScanner(scanner), fSettings(settings)
{
}

void TScannerLink::connectLast()
{
    if (!fScanner) return;
    const int32_t idx = fScanner->findByName(fSettings.LastScannerName, true);
    // The found index is saved so that reconnect() uses it.
    if (idx >= 0 && fScanner->ActiveUnitIndex() >= 0) {
        fSettings.LastScannerID = idx;
        fScanner->connectEX(idx, false, true);
    }
}

void TScannerLink::settingsAccepted(const TSettingsChange& change)
{
    // An unchanged choice with the unit disconnected still reconnects.
    const bool keep = !change.scannerChoice && fScanner && fScanner->connected();
    if (!keep) reconnect();
}

void TScannerLink::reconnect()
{
    if (!fScanner) return;
    const int32_t id = fSettings.LastScannerID;
    // A negative id means no unit was found, so nothing is disconnected.
    if (id < 0) return;
    fScanner->disconnect();
    fScanner->connectEX(id, false, true);
}

std::optional<std::string> TScannerLink::connectedName() const
{
    if (!fScanner || !fScanner->connected()) return std::nullopt;
    const TScannerDeviceInfo info = fScanner->ActiveUnitInfo();
    // strnlen bounds the name by its array, so an unterminated name is not overrun.
    return std::string(info.Name, strnlen(info.Name, sizeof info.Name));
}

std::vector<std::string> TScannerLink::nfcPreferences()
{
    std::vector<std::string> prefs;
    if (fScanner) fScanner->getConnectedNFCPrefs(prefs);
    return prefs;
}

}  // namespace velmora
