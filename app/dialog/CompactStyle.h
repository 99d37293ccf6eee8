#ifndef SKALVEX_COMPACTSTYLE_H
#define SKALVEX_COMPACTSTYLE_H

class wxWindow;

// Our windows place their controls at fixed pixel sizes made for compact controls (text fields
// and lists 21-22 pixels high, buttons 25). GTK 3's theme makes controls taller than that, so
// they would be clipped or overlap. This trims the theme's padding and minimum sizes for the
// controls of pTopLevel (and only those). Call it before creating the controls.
void ApplyCompactStyle(wxWindow* pTopLevel);

// Sets the text of pTopLevel's controls in the small size that the fixed layouts were made for
// (the theme's default text does not fit their labels). For windows that set no fonts of their
// own.
void UseSmallText(wxWindow* pTopLevel);

// Makes the scroll bars of pScrolled ordinary, always visible bars instead of GTK 3's overlay
// indicators, which would cover the window's content.
void UseClassicScrollbars(wxWindow* pScrolled);

#endif
