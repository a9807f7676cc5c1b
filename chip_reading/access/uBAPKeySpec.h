// The key of an EU driving licence (Basic Access Protection): the same key
// and protocol as BAC; the type marks the licence.
#pragma once

#include "chip_reading/access/uBACKeySpec.h"

namespace sorvane {

class TBAPKeySpec : public TBacKeySpec {
public:
    using TBacKeySpec::TBacKeySpec;
    ~TBAPKeySpec() override;
};

}  // namespace sorvane
