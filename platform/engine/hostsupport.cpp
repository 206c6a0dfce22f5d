/*
 * Host helpers: a monitor's effective DPI with 96 as the fallback, and flushing the C streams and
 * clearing the C++ streams' error states.
 */
#include "hostsupport.h"

#include <cstdio>
#include <iostream>
#include <shellscalingapi.h>

namespace qv::engine {

UINT monitorDpi(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    // A reported DPI of zero counts as a failure too.
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
        return 96;
    return x;
}

void resyncOutputStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    for (std::ostream *stream : {&std::cout, &std::cerr, &std::clog})
        stream->clear();
    for (std::wostream *stream : {&std::wcout, &std::wcerr})
        stream->clear();
}

} // namespace qv::engine
