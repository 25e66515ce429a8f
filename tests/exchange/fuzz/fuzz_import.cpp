// libFuzzer target: the trip import reads any file without crashing, hanging or leaving a
// half-stored trip.

#include "fuzz_common.h"
#include "trip_import.h"

#include <cstdint>

using namespace velunda;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Fixture& f = fuzz::fixture();
    f.write_input(data, size);
    f.port.clear();
    Transaction keep_nothing(f.dm->engine);
    importiere_reisen(*f.dm, f.input, ImportPass::Check);
    ImportView assign;
    assign.assign_to_current_user = true;
    const ImportResult r = importiere_reisen(*f.dm, f.input, ImportPass::Import, assign);
    if (r.imported < 0 || f.dm->engine.transaction_depth() != 1)
        __builtin_trap();
    return 0; // the transaction rolls back
}
