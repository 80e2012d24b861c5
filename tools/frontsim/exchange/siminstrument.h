// The protocol's instrument records (the query's answer and the public
// topic's status, which carry the same members) filled from an instrument of
// the configuration. Used by the simulator's exchange.
#pragma once

#include <cstring>

#include "simconfig.h"
#include "simstate.h"
#include "simtext.h"

template <class TRecord>
void DescribeInstrument(const TSimInstrument &instrument, TRecord *pRecord) {
    std::memset(pRecord, 0, sizeof(*pRecord));
    CopyText(pRecord->ExchangeID, instrument.sExchange);
    CopyText(pRecord->ProductID, instrument.sProduct);
    CopyText(pRecord->ProductName, instrument.sProduct);
    CopyText(pRecord->InstrumentID, instrument.sId);
    CopyText(pRecord->InstrumentName, instrument.sId);
    pRecord->MaxLimitOrderVolume = pRecord->MaxMarketOrderVolume = 1000;
    pRecord->MinLimitOrderVolume = pRecord->MinMarketOrderVolume = 1;
    pRecord->VolumeMultiple = instrument.nMultiplier;
    pRecord->PriceTick = instrument.dTick;
    pRecord->LowerLimitPrice = instrument.dLowerLimit;
    pRecord->UpperLimitPrice = instrument.dUpperLimit;
    pRecord->PreSettlementPrice = instrument.dReferencePrice;
    pRecord->BasisPrice = instrument.dReferencePrice;
    pRecord->InstrumentStatus =
        instrument.bTrading ? SIM_INSTRUMENT_TRADING : SIM_INSTRUMENT_HALTED;
    pRecord->IsTrading = instrument.bTrading ? 1 : 0;
}
