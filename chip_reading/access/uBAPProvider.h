// Basic Access Protection of EU driving licences: the very protocol of BAC,
// run with the licence's key.
#pragma once

#include "chip_reading/access/uBacProvider.h"

namespace sorvane {

class TBAPProvider : public TBacProvider {
public:
    using TBacProvider::TBacProvider;
    ~TBAPProvider() override;
};

}  // namespace sorvane
