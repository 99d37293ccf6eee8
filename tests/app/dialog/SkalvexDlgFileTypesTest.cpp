// The file dialogs' type lists as GTK's chooser applies them: which files each one shows.
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <sys/stat.h>

#include "SkalvexDlgTestSupport.h"

namespace
{
// The entries of the type list, in order.
enum FileType
{
    Images,
    Bitmaps,
    Png,
    Jpeg,
    Pnm,
    Tiff,
    All,
    // Number of entries: sizes TypeNames and ends the loop over the types.
    TypeCount
};

// Filter names as the chooser must report them, in FileType order.
const char* const TypeNames[TypeCount] = {
    "Image Files",        "Windows Bitmaps (*.bmp)", "Portable Network Graphics (*.png)",
    "JPEG Files (*.jpg)", "PNM Files (*.pnm)",       "Tagged Image Format (*.tif)",
    "All Files"};

const struct
{
    const char* name;                 // as bytes
    std::vector<FileType> shownUnder; // besides "All Files"
} Files[] = {
    {"DSC_0001.JPG", {Images, Jpeg}}, // as cameras name them
    {"Scan.PNG", {Images, Png}},
    {"photo.Tiff", {Images, Tiff}},
    {"Fax.Pcx", {Images, Bitmaps}},
    {"old.jFiF", {Images, Jpeg}},
    {"plain.gif", {Images}},
    {"scan.pnm", {Images, Pnm}},
    {"caf\xe9.png", {Images, Png}}, // Latin-1, from an old archive
    {"notes.txt", {}},
    {"photo.png.txt", {}},
    {"README", {}},
};
const char* const Folder = "Holidays"; // shown under every type

// The names the chooser's list shows, as their bytes.
std::set<std::string> Listed(GtkFileChooser* pChooser)
{
    std::set<std::string> Names;
    GtkWidget* pList = FileList(GTK_WIDGET(pChooser));
    GtkTreeModel* pModel = pList != NULL ? gtk_tree_view_get_model(GTK_TREE_VIEW(pList)) : NULL;
    if (pModel == NULL)
        return Names;
    // Looks for the model's first column that holds GFile objects; without a list, model or such
    // column the result is empty.
    int FileColumn = 0;
    while (FileColumn < gtk_tree_model_get_n_columns(pModel) &&
           gtk_tree_model_get_column_type(pModel, FileColumn) != G_TYPE_FILE)
        ++FileColumn;
    if (FileColumn == gtk_tree_model_get_n_columns(pModel))
        return Names;
    GtkTreeIter Row;
    for (bool More = gtk_tree_model_get_iter_first(pModel, &Row); More;
         More = gtk_tree_model_iter_next(pModel, &Row))
    {
        GFile* pFile = NULL;
        // gtk_tree_model_get hands out a new reference and g_file_get_basename a new string, hence
        // the unref and free; the basename is raw bytes, so a name that is not UTF-8 compares as
        // stored.
        gtk_tree_model_get(pModel, &Row, FileColumn, &pFile, -1);
        if (pFile == NULL)
            continue;
        gchar* pName = g_file_get_basename(pFile);
        Names.insert(pName);
        g_free(pName);
        g_object_unref(pFile);
    }
    return Names;
}

std::set<std::string> ShownUnder(FileType Type)
{
    // The expected listing: the folder always, every file under All, otherwise the files that name
    // Type.
    std::set<std::string> Names = {Folder};
    for (const auto& File : Files)
        if (Type == All || std::find(File.shownUnder.begin(), File.shownUnder.end(), Type) !=
                               File.shownUnder.end())
            Names.insert(File.name);
    return Names;
}
} // namespace

class SkalvexDlgFileTypesTest : public SkalvexDlgTest
{
protected:
    void SetUp() override
    {
        SkalvexDlgTest::SetUp();
        m_Folder = std::string(temp.Path(wxT("pictures")).fn_str());
        // Fails the test at once if either folder cannot be made.
        ASSERT_EQ(mkdir(m_Folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((m_Folder + "/" + Folder).c_str(), 0755), 0);
        for (const auto& File : Files)
            std::ofstream(m_Folder + "/" + File.name) << "x";
    }

    // Opens the file dialog of Button and looks into the folder under each type in turn.
    void ExpectEachTypeShowsItsFiles(const char* Button)
    {
        // Only the file dialog is inspected; any other modal dialog is cancelled.
        ModalInterceptor Hook(
            [&](wxDialog* pDialog)
            {
                wxFileDialog* pFileDlg = dynamic_cast<wxFileDialog*>(pDialog);
                if (pFileDlg == NULL)
                    return int(wxID_CANCEL);
                GtkFileChooser* pChooser = GTK_FILE_CHOOSER(pFileDlg->GetHandle());
                // The dialog opens with the images type chosen.
                EXPECT_EQ(pFileDlg->GetFilterIndex(), int(Images));
                // Once the folder is read whole, a change of type filters it at once.
                pFileDlg->SetFilterIndex(All);
                gtk_file_chooser_set_current_folder(pChooser, m_Folder.c_str());
                // Up to three seconds for the whole folder to appear.
                EXPECT_TRUE(PumpUntil([&] { return Listed(pChooser) == ShownUnder(All); }, 3000));
                for (int Type = Images; Type < TypeCount; ++Type)
                {
                    SCOPED_TRACE(TypeNames[Type]);
                    pFileDlg->SetFilterIndex(Type);
                    EXPECT_EQ(pFileDlg->GetFilterIndex(), Type);
                    EXPECT_STREQ(gtk_file_filter_get_name(gtk_file_chooser_get_filter(pChooser)),
                                 TypeNames[Type]);
                    const std::set<std::string> Expected = ShownUnder(FileType(Type));
                    // Waits for the listing to settle; the check below reports any difference.
                    PumpUntil([&] { return Listed(pChooser) == Expected; }, 1000);
                    EXPECT_EQ(Listed(pChooser), Expected);
                }
                // Cancelling closes the dialog without loading or saving anything.
                return int(wxID_CANCEL);
            });
        Click(dlg, Button);
        EXPECT_EQ(Hook.seen.size(), 1u);
    }

    std::string m_Folder;
};

TEST_F(SkalvexDlgFileTypesTest, TheLoadDialogShowsPicturesInAnyCaseAndNamesNotUtf8)
{
    ExpectEachTypeShowsItsFiles("bbBrowse");
}

TEST_F(SkalvexDlgFileTypesTest, TheSaveDialogShowsPicturesInAnyCaseAndNamesNotUtf8)
{
    // Saving needs a processed result, so a 64 x 48 picture is scaled to width 32 and processed
    // first.
    LoadPhoto(64, 48);
    wxTextCtrl* pWidth = Field(dlg, "edPixelWidth");
    pWidth->Clear();
    TypeKeys(pWidth, wxT("32"));
    Click(dlg, "bbProcess");
    PumpEvents(10);
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    ExpectEachTypeShowsItsFiles("bbSave");
}
