// A card file disector collects the chip files of one read and, once
// reading and authentication are done, turns them into the document result
// data (disect). It owns the data groups it accepts and refers to EF.COM and
// EF.SOD, which the reader session keeps. The image and category lists it
// gives the result data point into its data groups, so the disector must
// outlive every reader of that data.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "chip_reading/lds/Datagroup.h"
#include "chip_reading/lds/lds_file_table.h"
#include "chip_reading/lds/uComFileBase.h"
#include "chip_reading/lds/uSodFileBase.h"
#include "chip_reading/result/uDocumentResultData.h"

namespace sorvane {

// A file of another document family (or another data group) handed to a
// disector: an error of the calling code.
class EInvalidCast : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class TCardFileDisector {
public:
    virtual ~TCardFileDisector();
    TCardFileDisector(const TCardFileDisector&) = delete;
    TCardFileDisector& operator=(const TCardFileDisector&) = delete;

    // Keep the file (not owned); none is kept as none. A file of another
    // family raises EInvalidCast.
    virtual void addCom(TCOMFileBase* comFile) = 0;
    virtual void addSod(TSodFileBase* sodFile) = 0;
    // Takes an accepted data group out of dgFile and answers true. A number
    // the disector does not keep (or no file) answers false and leaves
    // dgFile with the caller. A file of another class than the number's
    // raises EInvalidCast and leaves it with the caller too. A second group
    // of a number replaces the first, which stays alive until the disector
    // goes, since result data may already point into it.
    virtual bool addDataGroup(int32_t dgNum, std::unique_ptr<TDataGroup>& dgFile) = 0;
    virtual TCOMFileBase* getCom() const = 0;
    virtual TSodFileBase* getSod() const = 0;
    // The data group held under the number, or none.
    virtual const TDataGroup* getDataGroup(int32_t dgNum) const = 0;
    // Writes the chip's data into the result data and returns it (the
    // object the disector was made on).
    virtual TDocumentResultData* disect() = 0;

protected:
    TCardFileDisector() = default;

    // Groups replaced by a second one of the same number.
    std::vector<std::unique_ptr<TDataGroup>> fReplaced;

    // Moves dgFile into slot when it is a T, named `expected` in the error
    // text (see addDataGroup).
    template <class T>
    bool takeGroup(std::unique_ptr<T>& slot, std::unique_ptr<TDataGroup>& dgFile, std::string_view expected);
    // The file as a T (none stays none); raises EInvalidCast otherwise.
    template <class T, class B>
    static T* checkedFile(B* file, std::string_view expected);

    // A disector's data groups as a list of {number, member} pairs, so
    // addDataGroup and getDataGroup need no case for each number; the class
    // a number must have comes from the family's file table.
    template <class Self, class Slots>
    bool takeIntoSlot(Self& self, const Slots& slots, TLDSFileTable files, int32_t dgNum,
                      std::unique_ptr<TDataGroup>& dgFile);
    template <class Self, class Slots>
    static const TDataGroup* groupInSlot(const Self& self, const Slots& slots, int32_t dgNum);

private:
    // Calls f with the member that holds dgNum; false when there is none.
    template <class Self, class Slots, class F>
    static bool withSlot(Self& self, const Slots& slots, int32_t dgNum, F&& f);
};

// "Invalid class typecast: <found> is no <expected>".
[[noreturn]] void raiseInvalidCast(std::string_view found, std::string_view expected);

template <class T>
bool TCardFileDisector::takeGroup(std::unique_ptr<T>& slot, std::unique_ptr<TDataGroup>& dgFile,
                                  std::string_view expected)
{
    if (!dgFile) return false;
    T* typed = checkedFile<T>(dgFile.get(), expected);
    dgFile.release();
    if (slot) fReplaced.push_back(std::move(slot));
    slot.reset(typed);
    return true;
}

template <class Self, class Slots, class F>
bool TCardFileDisector::withSlot(Self& self, const Slots& slots, int32_t dgNum, F&& f)
{
    return std::apply(
        [&](const auto&... slot) { return ((slot.first == dgNum && (f(self.*slot.second), true)) || ...); },
        slots);
}

template <class Self, class Slots>
bool TCardFileDisector::takeIntoSlot(Self& self, const Slots& slots, TLDSFileTable files, int32_t dgNum,
                                     std::unique_ptr<TDataGroup>& dgFile)
{
    bool taken = false;
    withSlot(self, slots, dgNum, [&](auto& member) {
        const TLDSFileEntry* entry = entryForDG(files, dgNum);
        taken = takeGroup(member, dgFile, entry ? entry->fileClass : std::string_view{});
    });
    return taken;
}

template <class Self, class Slots>
const TDataGroup* TCardFileDisector::groupInSlot(const Self& self, const Slots& slots, int32_t dgNum)
{
    const TDataGroup* group = nullptr;
    withSlot(self, slots, dgNum, [&](const auto& member) { group = member.get(); });
    return group;
}

template <class T, class B>
T* TCardFileDisector::checkedFile(B* file, std::string_view expected)
{
    if (!file) return nullptr;
    T* typed = dynamic_cast<T*>(file);
    if (!typed) raiseInvalidCast(file->className(), expected);
    return typed;
}

}  // namespace sorvane
