// The key of an EU driving licence (Basic Access Protection): the same key
// and protocol as BAC; the type marks the licence.
#pragma once

#include "chip_reading/access/uBACKeySource.h"

namespace sorvane {

class TBAPKeySource : public TBacKeySource {
public:
    using TBacKeySource::TBacKeySource;
    ~TBAPKeySource() override;
};

}  // namespace sorvane
