#include "writerturns.h"

namespace qv::backend {

// Systems without advisory file locks get no fair turns; writers still wait and retry.
WriterTurns::WriterTurns(const QString &) {}

WriterTurns::~WriterTurns() = default;

void WriterTurns::startWaiting() {}

void WriterTurns::stopWaiting() {}

bool WriterTurns::othersWaiting() const
{
    return false;
}

} // namespace qv::backend
