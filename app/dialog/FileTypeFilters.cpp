#include "FileTypeFilters.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/filedlg.h>

namespace
{
typedef std::vector<std::string> Patterns;

bool SameLetter(char PatternByte, char NameByte)
{
    return g_ascii_tolower(PatternByte) == g_ascii_tolower(NameByte);
}

// '*' stands for any run of bytes and '?' for one; every other byte for itself, ASCII letters
// in either case. Bytes, not characters: the name need not be in any encoding.
bool Matches(const std::string& Pattern, const char* pName)
{
    // The wildcard form's "all files", which a name without a dot would not match literally.
    if (Pattern == "*.*")
        return true;
    const size_t Length = std::strlen(pName);
    size_t p = 0, n = 0;
    size_t Star = std::string::npos, Resume = 0;
    while (n < Length)
    {
        if (p < Pattern.size() && Pattern[p] == '*')
        {
            Star = p++;
            Resume = n;
        }
        else if (p < Pattern.size() && (Pattern[p] == '?' || SameLetter(Pattern[p], pName[n])))
        {
            ++p;
            ++n;
        }
        else if (Star != std::string::npos)
        {
            p = Star + 1;
            n = ++Resume;
        }
        else
            return false;
    }
    while (p < Pattern.size() && Pattern[p] == '*')
        ++p;
    return p == Pattern.size();
}

gboolean MatchesAny(const GtkFileFilterInfo* pInfo, gpointer pData)
{
    const char* pName = NULL;
    if ((pInfo->contains & GTK_FILE_FILTER_FILENAME) && pInfo->filename != NULL)
    {
        const char* pSlash = std::strrchr(pInfo->filename, '/');
        pName = pSlash != NULL ? pSlash + 1 : pInfo->filename;
    }
    else if ((pInfo->contains & GTK_FILE_FILTER_DISPLAY_NAME) && pInfo->display_name != NULL)
        pName = pInfo->display_name; // a file with no local path
    if (pName == NULL)
        return FALSE;
    for (const std::string& Pattern : *static_cast<const Patterns*>(pData))
        if (Matches(Pattern, pName))
            return TRUE;
    return FALSE;
}

void DeletePatterns(gpointer pData)
{
    delete static_cast<Patterns*>(pData);
}

// A filter of the same name that matches the same patterns by MatchesAny; NULL when the
// filter has no name or rules other than patterns.
GtkFileFilter* MatchingAnyCase(GtkFileFilter* pFilter)
{
    // (GTK cannot list the rules of a filter without a name.)
    if (gtk_file_filter_get_name(pFilter) == NULL)
        return NULL;
    GVariant* pRules = g_variant_ref_sink(gtk_file_filter_to_gvariant(pFilter));
    GVariantIter* pRule = NULL;
    g_variant_get(pRules, "(&sa(us))", NULL, &pRule);
    Patterns* pPatterns = new Patterns;
    bool OnlyPatterns = true;
    guint32 Kind;
    const gchar* pText;
    while (g_variant_iter_next(pRule, "(u&s)", &Kind, &pText))
    {
        OnlyPatterns = OnlyPatterns && Kind == 0;
        pPatterns->push_back(pText);
    }
    g_variant_iter_free(pRule);
    GtkFileFilter* pMatching = NULL;
    if (OnlyPatterns)
    {
        pMatching = gtk_file_filter_new();
        gtk_file_filter_set_name(pMatching, gtk_file_filter_get_name(pFilter));
        gtk_file_filter_add_custom(
            pMatching, GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME),
            MatchesAny, pPatterns, DeletePatterns);
        g_object_ref_sink(pMatching);
    }
    else
        delete pPatterns;
    g_variant_unref(pRules);
    return pMatching;
}
} // namespace

void MatchFileTypesInAnyCase(wxFileDialog* pDialog)
{
    GtkFileChooser* pChooser = GTK_FILE_CHOOSER(pDialog->GetHandle());
    GSList* pOld = gtk_file_chooser_list_filters(pChooser);
    const gint Selected = g_slist_index(pOld, gtk_file_chooser_get_filter(pChooser));
    std::vector<GtkFileFilter*> New;
    for (GSList* p = pOld; p != NULL; p = p->next)
        New.push_back(MatchingAnyCase(GTK_FILE_FILTER(p->data)));
    bool AllMade = true;
    for (GtkFileFilter* pFilter : New)
        AllMade = AllMade && pFilter != NULL;
    if (AllMade)
    {
        // wx finds the filter index by the filter's place in the chooser's list.
        for (GSList* p = pOld; p != NULL; p = p->next)
            gtk_file_chooser_remove_filter(pChooser, GTK_FILE_FILTER(p->data));
        for (GtkFileFilter* pFilter : New)
            gtk_file_chooser_add_filter(pChooser, pFilter);
        if (Selected >= 0)
            gtk_file_chooser_set_filter(pChooser, New[Selected]);
    }
    for (GtkFileFilter* pFilter : New)
        if (pFilter != NULL)
            g_object_unref(pFilter);
    g_slist_free(pOld);
}
