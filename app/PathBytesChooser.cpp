// The part of PathBytes that asks the system's file chooser, apart so that the decoder process,
// which opens no window, links no GTK.
#include "PathBytes.h"

#include <gtk/gtk.h>
#include <wx/filedlg.h>

wxString PathBytes::Chosen(const wxFileDialog& Dialog)
{
    // wxGTK converts the chooser's name as strict UTF-8 and hands back "" for any other.
    gchar* pName = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(Dialog.GetHandle()));
    if (pName == NULL)
        return Dialog.GetPath();
    const wxString Path = FromBytes(pName);
    g_free(pName);
    return Path;
}
