/*
 * Shrinks GTK 3 controls so they fit windows laid out at fixed pixel sizes. One application-wide
 * style sheet is installed on the default screen the first time it is needed. Its rules only match
 * widgets under a window that carries one of two style classes, so ApplyCompactStyle and
 * UseSmallText take effect by tagging a window's GTK widget with a class. UseClassicScrollbars
 * works on its own: it turns off overlay scrolling on a scrolled window's widget.
 */
#include "CompactStyle.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace
{
// These strings must match the class selectors in CompactCss exactly, or the tagged windows get no
// rules.
const char* const CompactClass = "skalvex-compact";
const char* const SmallTextClass = "skalvex-small-text";

// Sizes are those of the fixed layouts; the font keeps its own size.
const char* const CompactCss = ".skalvex-compact button {"
                               "  min-height: 0; min-width: 0; padding: 0 2px; }"
                               ".skalvex-compact combobox button {"
                               "  padding: 0 2px 0 4px; }"
                               ".skalvex-compact combobox arrow {"
                               "  min-width: 10px; min-height: 10px; }"
                               ".skalvex-compact combobox box, .skalvex-compact combobox cellview {"
                               "  min-height: 0; }"
                               ".skalvex-compact entry {"
                               "  min-height: 0; padding-top: 0; padding-bottom: 0; }"
                               ".skalvex-compact radiobutton {"
                               "  min-height: 0; padding: 0; }"
                               ".skalvex-compact radiobutton radio {"
                               "  min-height: 12px; min-width: 12px; margin: 0 4px 0 0; }"
                               ".skalvex-small-text, .skalvex-small-text * {"
                               "  font-size: 10px; }";

// The static flag turns every later call into a no-op, so the provider is added at most once per
// process. Parse errors go unreported because the error argument is NULL.
void InstallStyleSheetOnce()
{
    static bool Installed = false;
    if (Installed)
        return;
    GtkCssProvider* Provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(Provider, CompactCss, -1, NULL);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(Provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference to the provider, so dropping this one leaves the style
    // sheet installed.
    g_object_unref(Provider);
    Installed = true;
}
} // namespace

void ApplyCompactStyle(wxWindow* pTopLevel)
{
    InstallStyleSheetOnce();
    // The class goes on the window's own widget, and the selectors match descendants, so only this
    // window's controls change.
    gtk_style_context_add_class(gtk_widget_get_style_context(pTopLevel->GetHandle()), CompactClass);
}

void UseSmallText(wxWindow* pTopLevel)
{
    InstallStyleSheetOnce();
    gtk_style_context_add_class(gtk_widget_get_style_context(pTopLevel->GetHandle()),
                                SmallTextClass);
}

void UseClassicScrollbars(wxWindow* pScrolled)
{
    GtkWidget* Widget = pScrolled->GetHandle();
    // Only a GtkScrolledWindow has overlay scrolling; for any other handle the call is skipped.
    if (GTK_IS_SCROLLED_WINDOW(Widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(Widget), FALSE);
}
