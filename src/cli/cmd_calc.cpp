// velunda-cli: rate-get.

#include "base.h"
#include "cli.h"
#include "rates.h"

namespace velunda::cli {

namespace {

int cmd_rate_get(Context& ctx) {
    if (ctx.args.size() != 2)
        throw UsageError{QStringLiteral("Land und Datum angeben.")};
    DataModule& dm = ctx.open();
    const QString land = ctx.args[0], datum = ctx.args[1];
    if (!get_Spesensatz(dm, land, datum))
        fail(
            ctx,
            QStringLiteral("Für das Land '%1' gibt es zum %2 keinen Spesensatz.").arg(land, datum));
    // The lookup's cursor may hold several matches; print the one it chose.
    const int auton = dm.T_Spesen1.as_int(u"auton");
    rate_filter_off(dm);
    Cursor& c = dm.T_Temp2;
    c.close();
    c.set_index_name({});
    c.set_index_fields({});
    c.set_filter({});
    c.set_path(dm.table_path(Table::Spesen));
    c.open();
    c.set_filter(QStringLiteral("auton = %1").arg(auton));
    QStringList cols;
    for (const auto& f : c.def().fields)
        cols << f.name;
    write_csv(c, cols);
    c.close();
    return 0;
}

Register r_rate_get("rate-get", "LAND DATUM", cmd_rate_get);

} // namespace

} // namespace velunda::cli
