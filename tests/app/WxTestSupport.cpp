/*
 * Reads GTK and X state that the toolkit does not expose. It takes screenshots from the root
 * window, reads a widget's minimum size from GTK's preferred sizes, and finds, focuses or closes a
 * visible native message dialog by its exact title among GTK's top-level windows.
 */
#include "WxTestSupport.h"

#include <gtk/gtk.h>

wxImage GrabScreen(const wxRect& ScreenRect)
{
    // Waits until the X server has carried out the drawing requests already sent, so the grab sees
    // what was painted.
    gdk_display_sync(gdk_display_get_default());
    GdkPixbuf* Pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), ScreenRect.GetX(),
                                                   ScreenRect.GetY(), ScreenRect.GetWidth(),
                                                   ScreenRect.GetHeight());
    if (Pixbuf == NULL)
        return wxImage();
    const int W = gdk_pixbuf_get_width(Pixbuf), H = gdk_pixbuf_get_height(Pixbuf);
    const int Channels = gdk_pixbuf_get_n_channels(Pixbuf),
              Stride = gdk_pixbuf_get_rowstride(Pixbuf);
    const guchar* Pixels = gdk_pixbuf_get_pixels(Pixbuf);
    wxImage Shot(W, H, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            // Rows can be padded, so each row starts at y × Stride; Channels is 3 or 4, and any
            // alpha byte is skipped.
            const guchar* p = Pixels + y * Stride + x * Channels;
            Shot.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(Pixbuf);
    return Shot;
}

wxSize MinimumSize(wxWindow* win)
{
    int MinWidth = 0, MinHeight = 0, Natural = 0;
    // Only the minimum is kept; the natural size goes into a shared variable that is thrown away.
    gtk_widget_get_preferred_width(win->GetHandle(), &MinWidth, &Natural);
    gtk_widget_get_preferred_height(win->GetHandle(), &MinHeight, &Natural);
    return wxSize(MinWidth, MinHeight);
}

namespace
{
GtkWindow* FindNativeBox(const wxString& Title)
{
    GtkWindow* pFound = NULL;
    GList* pAll = gtk_window_list_toplevels();
    for (GList* p = pAll; p != NULL && pFound == NULL; p = p->next)
    {
        GtkWindow* pWindow = GTK_WINDOW(p->data);
        const char* pTitle = gtk_window_get_title(pWindow);
        // Only a visible message dialog whose title matches exactly counts; the loop stops at the
        // first one found.
        if (GTK_IS_MESSAGE_DIALOG(pWindow) && gtk_widget_get_visible(GTK_WIDGET(pWindow)) &&
            pTitle != NULL && wxString::FromUTF8(pTitle) == Title)
            pFound = pWindow;
    }
    // Frees the list only; the windows stay owned by GTK.
    g_list_free(pAll);
    return pFound;
}
} // namespace

bool NativeBoxShown(const wxString& Title)
{
    return FindNativeBox(Title) != NULL;
}

bool NativeBoxHasKeyboard(const wxString& Title)
{
    GtkWindow* pBox = FindNativeBox(Title);
    return pBox != NULL && gtk_window_has_toplevel_focus(pBox);
}

void GiveNativeBoxTheKeyboard(const wxString& Title)
{
    if (GtkWindow* pBox = FindNativeBox(Title))
        gtk_window_present(pBox);
}

void CloseNativeBox(const wxString& Title)
{
    if (GtkWindow* pBox = FindNativeBox(Title))
        gtk_window_close(pBox);
}
