/*
 * Builds and sends the PACE commands over the access channel: MSE:Set AT to choose the protocol
 * and key, then GENERAL AUTHENTICATE steps whose data travel in a 7C dynamic authentication
 * template. Each command logs its outcome and, when refused, leaves a text in fLastRefusal for the
 * caller.
 */
#include "chip_reading/access/pace_commands.h"

#include <memory>
#include <string_view>

#include "chip_reading/asn1/Asn1Utils.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

TTLVByteArray TPaceAuthData::find(int32_t tag) const
{
    // An empty response, or no object with the tag anywhere inside it, gives an empty array.
    if (content.empty()) return {};
    TTLVStream in(content);
    // skipToTag enters constructed objects such as 7C and never raises.
    if (!in.skipToTag(tag)) return {};
    in.readLength();
    return in.readValue();
}

bool TPaceCommands::setAuthenticationTemplate(const std::string& oid, uint8_t keyRef, uint8_t paramId)
{
    // The data are 80 with the protocol OID, 83 01 with the key reference, and 84 01 with the
    // parameter identifier only when paramId is nonzero.
    std::vector<uint8_t> data = wrapDataObject(0x80, oidTextToBytes(oid, false, true));
    data.insert(data.end(), {0x83, 0x01, keyRef});
    if (paramId != 0) data.insert(data.end(), {0x84, 0x01, paramId});
    TTagError error;
    fChannel.transmit(TISO7816APDU(0x00, 0x22, 0xC1, 0xA4, data), error);
    fChannel.logStep("MSE Set AT: ", error.isOK() ? "OK" : error.description(), "");
    noteRefusal("MSE:Set AT", error);
    return error.isOK();
}

TPaceAuthData TPaceCommands::generalAuthenticate(std::span<const uint8_t> stepData, bool last)
{
    const TTLVByteArray body = wrapDataObject(0x7C, stepData);
    // CLA 10 marks command chaining for every step but the last.
    const uint8_t cla = last ? 0x00 : 0x10;
    TTagError error;
    std::unique_ptr<TResponseAPDU> response =
        fChannel.transmit(TISO7816APDU(cla, 0x86, 0x00, 0x00, body, 0, true), error);
    // A 67 00 (wrong length) answer to the first form is retried once with the shorter form of the
    // command.
    if (error.isError() && error.p1 == 0x67 && error.p2 == 0x00)
        response = fChannel.transmit(TISO7816APDU(cla, 0x86, 0x00, 0x00, body), error);
    fChannel.logStep("General Auth: ", error.isOK() ? "OK" : error.description(), "");
    noteRefusal("GENERAL AUTHENTICATE", error);
    // A response with no data gives empty auth data, whatever the error.
    if (!response || response->data.empty()) return {};
    return {unwrapDataObject(0x7C, response->data)};
}

void TPaceCommands::noteRefusal(const char* command, const TTagError& error)
{
    if (error.isOK()) return;
    // 63 00 to GENERAL AUTHENTICATE: the chip's check of our token failed,
    // the key from the MRZ is not this chip's.
    if (std::string_view(command) == "GENERAL AUTHENTICATE" && error.error == tetResponseError &&
        error.p1 == 0x63 && error.p2 == 0x00) {
        fLastRefusal = "GENERAL AUTHENTICATE refused (63 00): the key from the MRZ does not open this chip";
        return;
    }
    // Any other refusal reads "<command>: " followed by the error's message or, when that is
    // empty, the name of its error type.
    fLastRefusal =
        std::string(command) + ": " + (error.msg.empty() ? tagErrorTypeName(error.error) : error.msg);
}

}  // namespace sorvane
