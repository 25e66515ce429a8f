#include "calc.h"

#include "rates.h"

namespace velunda {

void install_calc_rules(DataModule& dm) {
    install_rate_rules(dm);
}

} // namespace velunda
