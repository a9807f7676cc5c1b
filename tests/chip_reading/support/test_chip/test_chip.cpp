#include "test_chip.h"

#include <utility>

#include <algorithm>

namespace testchip {
namespace {

constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kEndOfFile = 0x6282;
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kSecurityNotSatisfied = 0x6982;
constexpr uint16_t kConditionsNotSatisfied = 0x6985;
constexpr uint16_t kNoCurrentEf = 0x6986;
constexpr uint16_t kSmObjectsIncorrect = 0x6988;
constexpr uint16_t kWrongData = 0x6A80;
constexpr uint16_t kFileNotFound = 0x6A82;
constexpr uint16_t kWrongP1P2 = 0x6A86;
constexpr uint16_t kOffsetOutside = 0x6B00;
constexpr uint16_t kInsNotSupported = 0x6D00;
constexpr uint16_t kClaNotSupported = 0x6E00;

std::size_t berLengthSize(std::size_t n)
{
    return n < 0x80 ? 1 : n < 0x100 ? 2 : n < 0x10000 ? 3 : 4;
}

}  // namespace

TestChip::TestChip(Profile profile) : profile_(std::move(profile)) {}

Bytes TestChip::atr() const
{
    std::lock_guard lock(mutex_);
    return profile_.atr;
}

void TestChip::reset()
{
    std::lock_guard lock(mutex_);
    dropSession();
    currentApp_ = -1;
    currentEf_.reset();
}

void TestChip::dropSession()
{
    channel_.reset();
    pendingChannel_.reset();
    sessionKeys_.reset();
    accessGranted_ = false;
    bac_.reset();
    pace_.reset();
}

std::optional<Tamper> TestChip::takeTamper(uint8_t ins)
{
    auto& rules = profile_.tampers;
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->ins && *it->ins != ins) continue;
        if (it->file && currentEf_ != it->file) continue;
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        Tamper t = *it;
        if (!t.persistent) rules.erase(it);
        return t;
    }
    return std::nullopt;
}

Bytes TestChip::process(ByteView apdu)
{
    std::lock_guard lock(mutex_);
    Exchange ex;
    ex.command.assign(apdu.begin(), apdu.end());
    const std::optional<Command> command = parseCommand(apdu);
    if (!command) {
        // A garbled command ends a secure-messaging session as any other
        // fault of its protection does.
        if (channel_) dropSession();
        ex.answer = status(kWrongLength);
        ex.response = ex.answer.encode();
        exchanges_.push_back(ex);
        return ex.response;
    }
    const std::optional<Tamper> tamper = takeTamper(command->ins);
    const Tamper* t = tamper ? &*tamper : nullptr;
    if (t && (t->kind == Tamper::Kind::TakenAway || t->kind == Tamper::Kind::Mute)) {
        // The command never reaches this chip's logic: the card is gone or
        // silent from here on.
        cardFault_ = t->kind;
        exchanges_.push_back(ex);
        return {};
    }
    const bool smClass = (command->cla & 0x0C) == 0x0C;

    if (smClass) {
        ex.secured = true;
        std::optional<Command> inner = channel_ ? channel_->unprotect(*command) : std::nullopt;
        if (!inner) {
            dropSession();
            ex.answer = status(kSmObjectsIncorrect);
            ex.response = ex.answer.encode();
            exchanges_.push_back(ex);
            return ex.response;
        }
        ex.plain = inner;
        // EXTERNAL AUTHENTICATE may open a new session: its answer still goes
        // out under the session it came in.
        std::unique_ptr<SecureChannel> active = std::move(channel_);
        ex.answer = dispatch(*inner, t);
        // File bytes whose protected answer would not fit the Ne of the
        // command as sent cannot go out: the reader asked for too many.
        const bool read = inner->ins == 0xB0 || inner->ins == 0xB1;
        if (read && command->ne && active->protectedSize(*inner, ex.answer) > *command->ne)
            ex.answer = status(kWrongLength);
        if (t && t->kind == Tamper::Kind::PlainStatus) {
            active->countBareResponse();
            ex.response = status(t->sw).encode();
        } else {
            ex.response = active->protect(*inner, ex.answer, t);
        }
        channel_ = pendingChannel_ ? std::move(pendingChannel_) : std::move(active);
    } else {
        // A plain command ends a secure-messaging session, as on real chips.
        if (channel_) dropSession();
        ex.plain = command;
        ex.answer = dispatch(*command, t);
        ex.response = ex.answer.encode();
        if (pendingChannel_) channel_ = std::move(pendingChannel_);
    }
    exchanges_.push_back(ex);
    return ex.response;
}

std::optional<Tamper::Kind> TestChip::takeCardFault()
{
    std::lock_guard lock(mutex_);
    return std::exchange(cardFault_, std::nullopt);
}

Answer TestChip::dispatch(const Command& command, const Tamper* tamper)
{
    using Kind = Tamper::Kind;
    // Class 10 chains the steps of GENERAL AUTHENTICATE.
    if (command.cla != 0x00 && !(command.cla == 0x10 && command.ins == 0x86)) return status(kClaNotSupported);
    if (tamper && tamper->kind == Kind::Status) return status(tamper->sw);
    switch (command.ins) {
        case 0xA4:
            return select(command);
        case 0xB0:
            return readBinary(command, tamper);
        case 0xB1:
            if (!profile_.oddReadBinary) return status(kInsNotSupported);
            return readBinaryOdd(command, tamper);
        case 0x84:
            if (paceOnly()) return status(kConditionsNotSatisfied);
            return bac_.getChallenge(command, profile_, tamper);
        case 0x22:
            return pace_.setAuthenticationTemplate(command, profile_);
        case 0x86:
            return generalAuthenticate(command, tamper);
        case 0x82:
            return externalAuthenticate(command, tamper);
        case 0x88:
            if (!profile_.activeAuth) return status(kInsNotSupported);
            if (currentApp_ < 0 || protectedFiles()) return status(kSecurityNotSatisfied);
            return internalAuthenticate(command, *profile_.activeAuth);
        default:
            return status(kInsNotSupported);
    }
}

const std::map<uint16_t, Bytes>& TestChip::currentFiles() const
{
    return currentApp_ < 0 ? profile_.masterFiles
                           : profile_.applications[static_cast<std::size_t>(currentApp_)].files;
}

bool TestChip::oneByteAnswer(std::size_t offset) const
{
    return offset >= 4 && profile_.oneByteReadFiles.contains(*currentEf_);
}

const Bytes& TestChip::servedContent()
{
    const Bytes& stored = currentFiles().at(*currentEf_);
    if (!profile_.alteredFiles.contains(*currentEf_) || stored.empty()) return stored;
    Bytes& altered = alteredCache_[*currentEf_];
    altered = stored;
    altered.back() ^= 0x01;
    return altered;
}

bool TestChip::protectedFiles() const
{
    return currentApp_ >= 0 &&
           profile_.applications[static_cast<std::size_t>(currentApp_)].access != Access::None &&
           !accessGranted_;
}

std::optional<uint16_t> TestChip::fileBySfi(uint8_t sfi) const
{
    for (const auto& [fid, content] : currentFiles()) {
        if ((fid & 0x1F) == sfi && (fid >> 8) <= 0x01) return fid;
    }
    return std::nullopt;
}

Answer TestChip::select(const Command& command)
{
    if (command.p1 == 0x04) {
        const auto& apps = profile_.applications;
        const auto it = std::find_if(apps.begin(), apps.end(),
                                     [&](const Application& a) { return a.aid == command.data; });
        if (it == apps.end()) return status(kFileNotFound);
        currentApp_ = static_cast<int>(it - apps.begin());
        currentEf_.reset();
        if ((command.p2 & 0x0C) == 0x0C) return status(kOk);
        Bytes fci{0x6F};
        appendBerLength(fci, 2 + it->aid.size());
        fci.push_back(0x84);
        fci.push_back(static_cast<uint8_t>(it->aid.size()));
        fci.insert(fci.end(), it->aid.begin(), it->aid.end());
        return Answer{fci, kOk};
    }
    if (command.p1 != 0x00 && command.p1 != 0x02) return status(kWrongP1P2);
    if (command.p1 == 0x00 && (command.data.empty() || command.data == Bytes{0x3F, 0x00})) {
        currentApp_ = -1;
        currentEf_.reset();
        return status(kOk);
    }
    if (command.data.size() != 2) return status(kWrongLength);
    const uint16_t fid = static_cast<uint16_t>(command.data[0] << 8 | command.data[1]);
    const auto& files = currentFiles();
    const auto it = files.find(fid);
    if (it == files.end()) return status(kFileNotFound);
    if (protectedFiles() && profile_.refuseSelectBeforeAccess) return status(kSecurityNotSatisfied);
    currentEf_ = fid;
    if ((command.p2 & 0x0C) == 0x0C) return status(kOk);
    // File size (80) in two bytes, or more for a file past 64 KB.
    const std::size_t size = it->second.size();
    Bytes sizeBytes{static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    for (std::size_t rest = size >> 16; rest > 0; rest >>= 8)
        sizeBytes.insert(sizeBytes.begin(), static_cast<uint8_t>(rest));
    Bytes fcp{0x62, static_cast<uint8_t>(9 + sizeBytes.size()), 0x80, static_cast<uint8_t>(sizeBytes.size())};
    fcp.insert(fcp.end(), sizeBytes.begin(), sizeBytes.end());
    fcp.insert(fcp.end(), {0x82, 0x01, 0x01, 0x83, 0x02, command.data[0], command.data[1]});
    return Answer{fcp, kOk};
}

Answer TestChip::readBinary(const Command& command, const Tamper* tamper)
{
    std::size_t offset = 0;
    if (command.p1 & 0x80) {  // short EF identifier in P1, offset in P2
        if (command.p1 & 0x60) return status(kWrongP1P2);
        const auto fid = fileBySfi(command.p1 & 0x1F);
        if (!fid) return status(kFileNotFound);
        if (protectedFiles()) return status(kSecurityNotSatisfied);
        currentEf_ = fid;
        offset = command.p2;
    } else {
        if (!currentEf_) return status(kNoCurrentEf);
        offset = std::size_t{command.p1} << 8 | command.p2;
    }
    if (protectedFiles()) return status(kSecurityNotSatisfied);
    if (!command.ne) return status(kWrongLength);
    if (tamper && tamper->kind == Tamper::Kind::EmptyRead) return status(kOk);
    const Bytes& content = servedContent();
    if (offset >= content.size()) return status(kOffsetOutside);
    if (oneByteAnswer(offset)) return Answer{{content[offset]}, kOk};
    const std::size_t n = std::min(*command.ne, content.size() - offset);
    Answer a{Bytes(content.begin() + static_cast<std::ptrdiff_t>(offset),
                   content.begin() + static_cast<std::ptrdiff_t>(offset + n)),
             n < *command.ne ? kEndOfFile : kOk};
    return a;
}

Answer TestChip::readBinaryOdd(const Command& command, const Tamper* tamper)
{
    const uint16_t p1p2 = static_cast<uint16_t>(command.p1 << 8 | command.p2);
    if (p1p2 == 0) {
        if (!currentEf_) return status(kNoCurrentEf);
    } else if (p1p2 <= 0x001F) {  // short EF identifier in P2
        const auto fid = fileBySfi(command.p2);
        if (!fid) return status(kFileNotFound);
        if (protectedFiles()) return status(kSecurityNotSatisfied);
        currentEf_ = fid;
    } else {  // file identifier in P1-P2
        if (!currentFiles().count(p1p2)) return status(kFileNotFound);
        if (protectedFiles()) return status(kSecurityNotSatisfied);
        currentEf_ = p1p2;
    }
    if (protectedFiles()) return status(kSecurityNotSatisfied);
    // Offset data object: 54 L offset (1 to 3 bytes).
    const Bytes& d = command.data;
    if (d.size() < 3 || d[0] != 0x54 || d[1] == 0 || d[1] > 3 || d.size() != 2u + d[1])
        return status(kWrongData);
    std::size_t offset = 0;
    for (std::size_t i = 2; i < d.size(); ++i) offset = offset << 8 | d[i];
    if (!command.ne) return status(kWrongLength);
    if (tamper && tamper->kind == Tamper::Kind::EmptyRead) return status(kOk);
    const Bytes& content = servedContent();
    if (offset >= content.size()) return status(kOffsetOutside);
    const std::size_t ne = *command.ne;
    const std::size_t rest = content.size() - offset;
    Answer a{{0x53}, kOk};
    std::size_t n = 0;
    switch (profile_.oddReadAnswer) {
        case OddReadAnswer::RestOfFile:
            // The object states the whole rest of the file; the answer is cut
            // at Ne whatever it states.
            appendBerLength(a.data, rest);
            n = std::min(rest, ne > a.data.size() ? ne - a.data.size() : 0);
            break;
        case OddReadAnswer::Bare:
            a.data.clear();
            n = std::min(rest, ne);
            break;
        case OddReadAnswer::BadLength:
            a.data.push_back(0x85);
            n = std::min(rest, ne > 2 ? ne - 2 : 0);
            break;
        case OddReadAnswer::Fitted:
            // 53 with as many bytes as fit into Ne.
            n = std::min(rest, ne > 2 ? ne - 2 : 0);
            while (n > 0 && 1 + berLengthSize(n) + n > ne) --n;
            if (oneByteAnswer(offset)) n = std::min<std::size_t>(n, 1);
            appendBerLength(a.data, n);
            break;
    }
    if (n == 0) return status(kWrongLength);
    a.data.insert(a.data.end(), content.begin() + static_cast<std::ptrdiff_t>(offset),
                  content.begin() + static_cast<std::ptrdiff_t>(offset + n));
    if (a.data.size() < ne && offset + n == content.size()) a.sw = kEndOfFile;
    return a;
}

bool TestChip::paceOnly() const
{
    return currentApp_ >= 0 &&
           profile_.applications[static_cast<std::size_t>(currentApp_)].access == Access::Pace;
}

Answer TestChip::generalAuthenticate(const Command& command, const Tamper* tamper)
{
    std::optional<SessionKeys> keys;
    std::unique_ptr<SecureChannel> channel;
    Answer a = pace_.generalAuthenticate(command, profile_, tamper, keys, channel);
    if (keys) {
        pendingChannel_ = std::move(channel);
        sessionKeys_ = keys;
        accessGranted_ = true;
    }
    return a;
}

Answer TestChip::externalAuthenticate(const Command& command, const Tamper* tamper)
{
    if (currentApp_ < 0 || paceOnly() ||
        profile_.applications[static_cast<std::size_t>(currentApp_)].access == Access::None) {
        bac_.reset();
        return status(kConditionsNotSatisfied);
    }
    std::optional<SessionKeys> keys;
    Answer a = bac_.externalAuthenticate(command, profile_, tamper, keys);
    if (keys) {
        // Whatever ran before ends here; the new session starts with the
        // next command.
        pendingChannel_ = std::make_unique<DesSecureChannel>(keys->ksEnc, keys->ksMac, keys->ssc,
                                                             profile_.oddInsResponseDo);
        sessionKeys_ = keys;
        accessGranted_ = true;
    }
    return a;
}

std::vector<Exchange> TestChip::exchanges() const
{
    std::lock_guard lock(mutex_);
    return exchanges_;
}

void TestChip::clearExchanges()
{
    std::lock_guard lock(mutex_);
    exchanges_.clear();
}

std::optional<SessionKeys> TestChip::sessionKeys() const
{
    std::lock_guard lock(mutex_);
    return channel_ ? sessionKeys_ : std::nullopt;
}

std::optional<Bytes> TestChip::currentSsc() const
{
    std::lock_guard lock(mutex_);
    if (!channel_) return std::nullopt;
    return channel_->ssc();
}

bool TestChip::secureMessagingActive() const
{
    std::lock_guard lock(mutex_);
    return channel_ != nullptr;
}

void TestChip::addTamper(Tamper tamper)
{
    std::lock_guard lock(mutex_);
    profile_.tampers.push_back(tamper);
}

void TestChip::clearTampers()
{
    std::lock_guard lock(mutex_);
    profile_.tampers.clear();
}

void TestChip::updateProfile(const std::function<void(Profile&)>& change)
{
    std::lock_guard lock(mutex_);
    change(profile_);
    if (currentApp_ >= static_cast<int>(profile_.applications.size())) currentApp_ = -1;
    if (currentEf_ && !currentFiles().count(*currentEf_)) currentEf_.reset();
}

Profile passportProfile(std::map<uint16_t, Bytes> files, std::string mrzKey)
{
    Profile p;
    if (auto it = files.find(0x011C); it != files.end()) {  // EF.CardAccess lives in the master file
        p.masterFiles.insert(*it);
        files.erase(it);
    }
    p.applications.push_back(Application{kIcaoAid, std::move(files), Access::Bac});
    p.mrzKey = std::move(mrzKey);
    return p;
}

Profile licenceProfile(std::map<uint16_t, Bytes> files, std::string mrzKey)
{
    Profile p;
    p.applications.push_back(Application{kEuLicenceAid, std::move(files), Access::Bap});
    p.mrzKey = std::move(mrzKey);
    return p;
}

}  // namespace testchip
