// The commands PACE sends, built and sent over an access channel: MSE:Set AT
// to choose protocol, password and domain parameters, and the chain of
// GENERAL AUTHENTICATE commands, each answered with dynamic authentication
// data (7C). The PACE steps give only values and get only values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chip_reading/access/access_channel.h"
#include "chip_reading/tlv/uTLVOutputStream.h"

namespace sorvane {

// The content of a GENERAL AUTHENTICATE answer's dynamic authentication
// data (7C); empty when the chip refused the command or sent no data.
struct TPaceAuthData {
    std::vector<uint8_t> content;

    // The value of the first object, which must carry tag: raises
    // ETLVException for no content, another tag or a malformed object.
    TTLVByteArray expect(int32_t tag) const { return unwrapDataObject(tag, content); }
    // The value of the first object tagged tag, looked for inside
    // constructed objects too; empty when there is none. Raises
    // ETLVException for a length beyond the content.
    TTLVByteArray find(int32_t tag) const;
};

class TPaceCommands {
public:
    explicit TPaceCommands(TAccessChannel& channel) : fChannel(channel) {}

    // MSE:Set AT for mutual authentication: the protocol's object identifier
    // (80), the password reference (83) and, when not zero, the standard
    // domain parameters (84). Whether the chip accepted it.
    bool setAuthenticationTemplate(const std::string& oid, uint8_t keyRef, uint8_t paramId);
    // One GENERAL AUTHENTICATE with stepData (the step's data objects, none
    // for the first) as dynamic authentication data, Le 00: chained (class
    // 10) unless last (class 00). A chip that answers 67 00 (wrong length)
    // gets the command once more without Le. The answer's 7C content; raises
    // ETLVException for an answer that is not one 7C object.
    TPaceAuthData generalAuthenticate(std::span<const uint8_t> stepData, bool last);
    // The last command the chip did not answer with success, named with why
    // ("GENERAL AUTHENTICATE: ..."); empty while every command passed.
    const std::string& lastRefusal() const { return fLastRefusal; }

private:
    void noteRefusal(const char* command, const TTagError& error);

    TAccessChannel& fChannel;
    std::string fLastRefusal;
};

}  // namespace sorvane
