#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace velunda {

// The colours of the main window: fields being edited, the field with the focus, computed fields,
// the caption of the active tab. The user's settings may change them at start-up.
struct WindowLook {
    QColor edit_colour{0xC0, 0xFF, 0xC0};
    QColor focus_colour{0x9E, 0xDD, 0x9E};
    QColor computed_colour{0xC0, 0xD0, 0xC0};
    QColor tab_colour{0x00, 0x00, 0x99};
};

// Paints the background of an entry field; a pick list without free text is drawn as a button and
// takes the colour there. A disabled field gets the window's colour and stays readable.
void paint_field(QWidget* w, const QColor& c);
// The field with the focus stands out (a check box by a bold caption); when the focus leaves, the
// field goes back to `rest`.
void mark_focus(QWidget* w, bool in, const WindowLook& look, const QColor& rest);

// The style of the tabs of both windows: the active tab's caption bold in the given colour.
QString tab_style_sheet(const QColor& active);

} // namespace velunda
