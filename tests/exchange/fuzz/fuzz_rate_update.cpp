// libFuzzer target: the rate update merge reads any file without crashing or hanging.

#include "fuzz_common.h"
#include "rate_update.h"

#include <cstdint>

using namespace velunda;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Fixture& f = fuzz::fixture();
    f.write_input(data, size);
    f.port.clear();
    Transaction keep_nothing(f.dm->engine);
    RateUpdateOptions o;
    o.retire = false;
    const RateUpdateResult r = Spesen_importieren(*f.dm, f.input, o);
    if (r.inserted < 0 || r.updated < 0 || f.dm->engine.transaction_depth() != 1 ||
        f.dm->T_Spesen1.editing())
        __builtin_trap();
    return 0; // the transaction rolls back
}
