#include "WxTestSupport.h"

#include <gtk/gtk.h>

wxImage GrabScreen(const wxRect& ScreenRect)
{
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
            const guchar* p = Pixels + y * Stride + x * Channels;
            Shot.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(Pixbuf);
    return Shot;
}

wxSize MinimumSize(wxWindow* win)
{
    int MinWidth = 0, MinHeight = 0, Natural = 0;
    gtk_widget_get_preferred_width(win->GetHandle(), &MinWidth, &Natural);
    gtk_widget_get_preferred_height(win->GetHandle(), &MinHeight, &Natural);
    return wxSize(MinWidth, MinHeight);
}
