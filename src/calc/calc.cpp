/*
 * Keeps the calculation layer's state attached to the data module and wires the receipt table's
 * record events to the posting. Entering edit remembers the receipt's values, storing runs the
 * expense posting, and storing, cancelling or deleting drops those values, unlocks the receipt
 * pages, flushes the engine and calls the finished hook. read_Benutzer reads the user's settings
 * from T_Stamm1 and keeps them in the shared state while the record and its table stay unchanged.
 */
#include "calc.h"

#include "calc_state.h"
#include "posting.h"
#include "rates.h"

namespace velunda {

CalcState& calc_state(DataModule& dm) {
    return attached<CalcState>(dm);
}

CalcHooks& calc_hooks(DataModule& dm) {
    return calc_state(dm).hooks;
}

Benutzer read_Benutzer(DataModule& dm) {
    Benutzer b;
    const Cursor& s = dm.T_Stamm1;
    b.Mandant = dm.current_user;
    if (!s.is_open() || s.row_id() == 0)
        return b;
    // An edited record is read as it stands in the buffer.
    CalcState::UserCache& cache = calc_state(dm).user;
    // Only a record in browse state is cached. An edited buffer is read afresh each time and the
    // cache is dropped, so a later browse read cannot return values taken during the edit.
    const bool keep = s.state() == Cursor::State::Browse;
    if (keep && cache.valid && cache.row == s.row_id() && cache.version == s.data_version() &&
        cache.path == s.path() && cache.b.Mandant == b.Mandant)
        return cache.b;
    b.Euro = s.as_bool(u"Euro");
    b.Eurokurs = s.as_float(u"Eurokurs");
    // The negated test also catches NaN. A rate of 0 or less becomes 1, so later divisions by
    // Eurokurs do not see zero.
    if (!(b.Eurokurs > 0))
        b.Eurokurs = 1;
    b.f = currency_factor(b.Euro, b.Eurokurs);
    b.Inland = s.as_string(u"Inland");
    b.Waehrung = s.as_string(u"Waehrung");
    b.volle_Frstpausch = s.as_bool(u"volle_Frstpausch");
    b.Proz_Bew_SB = s.as_bool(u"Proz_Bew_SB");
    b.Spesenbuchen = s.as_bool(u"Spesenbuchen");
    b.Kunden_updaten = s.as_bool(u"Kunden_updaten");
    b.Kunden_erweitern = s.as_bool(u"Kunden_erweitern");
    b.Standard_Zeit_von = s.as_time(u"Standard_Zeit_von");
    b.Standard_Zeit_bis = s.as_time(u"Standard_Zeit_bis");
    b.Reisedauer = s.as_float(u"Reisedauer");
    if (keep)
        cache = {true, s.path(), s.row_id(), s.data_version(), b};
    else
        cache.valid = false;
    return b;
}

void warnung(DataModule& dm, const QString& text) {
    dm.port().message(QStringLiteral("Achtung"), text, Buttons::Ok);
    dm.port().status(text);
}

namespace {

void fire_pages(DataModule& dm, bool enabled) {
    CalcState& st = calc_state(dm);
    if (st.hooks.receipt_pages_enabled)
        st.hooks.receipt_pages_enabled(enabled);
}

void finished(DataModule& dm, Cursor& c) {
    calc_state(dm).gemerkt.erase(&c);
    fire_pages(dm, true);
    dm.engine.flush();
    CalcState& st = calc_state(dm);
    if (st.hooks.receipt_finished)
        st.hooks.receipt_finished();
}

} // namespace

void install_calc_rules(DataModule& dm) {
    // This runs before the installed check, on every call.
    install_rate_rules(dm);
    CalcState& st = calc_state(dm);
    if (st.installed)
        return;
    st.installed = true;
    DataModule* m = &dm;
    Cursor& a = dm.T_Ausgaben1;
    a.events.before_insert = [m](Cursor&) { fire_pages(*m, false); };
    a.events.before_edit = [m](Cursor&) { fire_pages(*m, false); };
    a.events.after_insert = [m](Cursor& c) { calc_state(*m).gemerkt.erase(&c); };
    // Only entering edit remembers values, and after_insert drops any. An inserted receipt is
    // therefore posted with nothing remembered, and all its amounts count as new.
    a.events.after_edit = [m](Cursor& c) { merke_Ausgabe(*m, c); };
    a.events.before_post = [m](Cursor& c) { buche_Ausgabe(*m, c); };
    a.events.after_post = [m](Cursor& c) { finished(*m, c); };
    a.events.after_cancel = [m](Cursor& c) { finished(*m, c); };
    a.events.after_delete = [m](Cursor& c) { finished(*m, c); };
}

} // namespace velunda
