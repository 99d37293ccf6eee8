#include <fstream>
#include <memory>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>

#include <wx/filename.h>
#include <wx/mstream.h>

#include "PathBytes.h"
#include "SaveTestSupport.h"
#include "SkalvexDoc.h"
#include "WxTestSupport.h"

// The file system side of saving a result: what a failed, cut short or killed save leaves, and
// what a replaced file keeps.
namespace
{
bool WriteFile(const std::string& Path, const std::string& Bytes)
{
    std::ofstream Out(Path, std::ios::binary);
    return bool(Out.write(Bytes.data(), std::streamsize(Bytes.size())));
}

mode_t ModeOf(const std::string& Path)
{
    struct stat Info;
    return stat(Path.c_str(), &Info) == 0 ? Info.st_mode & 07777 : 0;
}

bool Decodes(const std::string& Path, const wxImage& Expected)
{
    LogCapture Quiet;
    wxImage Back;
    return Back.LoadFile(PathBytes::FromBytes(Path), wxBITMAP_TYPE_ANY) &&
           Back.GetSize() == Expected.GetSize() &&
           memcmp(Back.GetData(), Expected.GetData(),
                  size_t(Expected.GetWidth()) * Expected.GetHeight() * 3) == 0;
}

// A folder in which no file may be created, whoever runs the test: its permissions keep out
// anybody but root, and root is kept out by the file system's immutable flag where it has one.
// Ready() is false when neither holds.
class LockedFolder
{
public:
    explicit LockedFolder(const std::string& Folder) : m_Folder(Folder), m_Immutable(false)
    {
        chmod(Folder.c_str(), 0555);
        if (access(Folder.c_str(), W_OK) == 0)
            m_Immutable = SetImmutable(true);
    }
    ~LockedFolder()
    {
        if (m_Immutable)
            SetImmutable(false);
        chmod(m_Folder.c_str(), 0755);
    }
    bool Ready() const { return m_Immutable || access(m_Folder.c_str(), W_OK) != 0; }

private:
    bool SetImmutable(bool On)
    {
        const int Fd = open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int Flags = 0;
        const bool Done =
            Fd >= 0 && ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0 &&
            ioctl(Fd, FS_IOC_SETFLAGS,
                  (Flags = On ? Flags | FS_IMMUTABLE_FL : Flags & ~FS_IMMUTABLE_FL, &Flags)) == 0;
        if (Fd >= 0)
            close(Fd);
        return Done;
    }

    std::string m_Folder;
    bool m_Immutable;
};

// What the toolkit's own encoder writes for Picture.
std::string ToolkitBytes(const wxImage& Picture, wxBitmapType Type)
{
    wxMemoryOutputStream Out;
    EXPECT_TRUE(Picture.SaveFile(Out, Type));
    std::string Bytes(Out.GetLength(), '\0');
    Out.CopyTo(&Bytes[0], Bytes.size());
    return Bytes;
}

std::string FileBytes(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

class SaveResultFileTest : public ::testing::Test
{
protected:
    std::string Bytes(const wxString& Name) const { return PathBytes::ToBytes(dir.Path(Name)); }
    std::string Folder() const
    {
        return PathBytes::ToBytes(wxFileName(dir.Path(wxT("x"))).GetPath());
    }

    SkalvexDoc doc;
    TempDir dir;
};

// A failed save says once which file could not be saved and why, and leaves every file as it
// was: the file it was to replace, and no new or temporary one.
TEST_F(SaveResultFileTest, AFailedSaveSaysOnceWhichFileAndWhy)
{
    const std::string Old = "the only copy";
    ASSERT_TRUE(WriteFile(Bytes(wxT("old.png")), Old));
    ASSERT_TRUE(WriteFile(Bytes(wxT("plain")), Old));
    ASSERT_TRUE(WriteFile(Bytes(wxT("readonly.png")), Old));
    ASSERT_EQ(chmod(Bytes(wxT("readonly.png")).c_str(), 0444), 0);
    ASSERT_EQ(mkdir(Bytes(wxT("folder.png")).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Bytes(wxT("locked")).c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(Bytes(wxT("pipe.png")).c_str(), 0644), 0);
    ASSERT_EQ(symlink("loop.png", Bytes(wxT("loop.png")).c_str()), 0);
    const LockedFolder Locked(Bytes(wxT("locked")));
    const bool Root = access(Bytes(wxT("readonly.png")).c_str(), W_OK) == 0;
    // Bigger than the cap below in every format.
    doc.m_pResultImg = new wxImage(Noise(64, 64));

    const struct
    {
        const wxChar* Name;
        const wxChar* Reason;
        rlim_t Cap;     // a file-size limit, 0 for none
        bool Available; // whether this machine can show it
    } Cases[] = {
        {wxT("old.png"), wxT("File too large."), 4096, true},
        {wxT("new.bmp"), wxT("File too large."), 4096, true},
        {wxT("folder.png"), wxT("It is a folder."), 0, true},
        {wxT("plain/x.png"), wxT("A part of its path is not a folder."), 0, true},
        {wxT("missing/x.png"), wxT("Its folder does not exist."), 0, true},
        {wxT("/proc/x.png"), wxT("No file can be created in its folder."), 0, true},
        {wxT("locked/x.png"), wxT("You may not create files in its folder."), 0, Locked.Ready()},
        {wxT("readonly.png"), wxT("You may not write to it."), 0, !Root},
        {wxT("pipe.png"), wxT("Nothing is reading from it."), 0, true},
        {wxT("loop.png"), wxT("Too many levels of symbolic links."), 0, true},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(wxString(c.Name).utf8_str());
        if (!c.Available)
        {
            std::printf("skipped here: %s\n", wxString(c.Name).utf8_str().data());
            continue;
        }
        const std::map<std::string, std::string> Before = FolderBytes(Folder());
        const wxString Path = c.Name[0] == '/' ? wxString(c.Name) : dir.Path(c.Name);
        LogCapture Log;
        {
            std::unique_ptr<FileSizeCap> Cap(c.Cap ? new FileSizeCap(c.Cap) : NULL);
            doc.SaveResultFile(Path);
        }
        EXPECT_EQ(Log.entries.size(), 1u);
        EXPECT_EQ(Errors(Log), std::vector<wxString>{CouldNotSave(Path, c.Reason)});
        EXPECT_TRUE(FolderBytes(Folder()) == Before);
        EXPECT_EQ(doc.m_ResultFile, Path);
    }
}

// A full disk: the same single message, the old file as it was, and the room the unfinished
// file took given back.
TEST_F(SaveResultFileTest, AFullDiskKeepsTheOldFileAndTakesNoRoom)
{
    const std::string Disk = Bytes(wxT("disk"));
    const SmallDisk Small(Disk, 256 * 1024);
    if (!Small.Mounted())
        GTEST_SKIP() << "no disk could be mounted here; the file-size cap covers a disk that fills";
    const std::string Old = "the only copy";
    ASSERT_TRUE(WriteFile(Disk + "/old.png", Old));
    // About 270 KB as a PNG file.
    doc.m_pResultImg = new wxImage(Noise(300, 300));
    for (const char* Name : {"old.png", "new.png"})
    {
        SCOPED_TRACE(Name);
        const std::map<std::string, std::string> Before = FolderBytes(Disk);
        struct statvfs FreeBefore, FreeAfter;
        ASSERT_EQ(statvfs(Disk.c_str(), &FreeBefore), 0);
        const wxString Path = dir.Path(wxT("disk/")) + Name;
        LogCapture Log;
        doc.SaveResultFile(Path);
        EXPECT_EQ(Log.entries.size(), 1u);
        EXPECT_EQ(Errors(Log),
                  std::vector<wxString>{CouldNotSave(Path, wxT("No space left on device."))});
        EXPECT_TRUE(FolderBytes(Disk) == Before);
        ASSERT_EQ(statvfs(Disk.c_str(), &FreeAfter), 0);
        EXPECT_EQ(FreeAfter.f_bfree, FreeBefore.f_bfree);
    }
    // What fits is written.
    *doc.m_pResultImg = Noise(100, 100);
    LogCapture Log;
    doc.SaveResultFile(dir.Path(wxT("disk/old.png")));
    EXPECT_EQ(Log.entries.size(), 0u);
    EXPECT_TRUE(Decodes(Disk + "/old.png", *doc.m_pResultImg));
}

// The file's name shows only once the file is complete: a save stopped part-way shows neither
// the name nor a temporary file, and when it is killed there it leaves nothing behind.
TEST_F(SaveResultFileTest, ASaveShowsItsNameOnlyWhenCompleteAndAKilledOneLeavesNothing)
{
    if (!FileSystemHasUnnamedFiles(Folder()))
        GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
    ASSERT_TRUE(WriteFile(Bytes(wxT("old.png")), "the only copy"));
    // About 27 MB as a PNG file: a second or so of writing.
    doc.m_pResultImg = new wxImage(Noise(3000, 3000));
    for (const wxChar* Name : {wxT("new.png"), wxT("old.png")})
    {
        SCOPED_TRACE(wxString(Name).utf8_str());
        const std::map<std::string, std::string> Before = FolderBytes(Folder());
        ChildProcess Saving([&](int) { doc.SaveResultFile(dir.Path(Name)); });
        ASSERT_GT(Saving.Pid(), 0);
        wxStopWatch Watch;
        while (Saving.Written() < (1 << 20) && Watch.Time() < 60000)
            usleep(1000);
        kill(Saving.Pid(), SIGSTOP);
        const int Status = Saving.Wait(WUNTRACED);
        ASSERT_TRUE(WIFSTOPPED(Status)) << "the save ended before it could be stopped";
        EXPECT_GE(Saving.Written(), 1 << 20);
        EXPECT_TRUE(FolderBytes(Folder()) == Before) << "a name showed part-way";

        kill(Saving.Pid(), SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(Saving.Wait()));
        EXPECT_TRUE(FolderBytes(Folder()) == Before) << "the killed save left something";
    }
}

// A replaced file keeps its owner where the system allows it: root may give the new file to the
// old one's owner.
TEST_F(SaveResultFileTest, AReplacedFileKeepsItsOwner)
{
    const std::string Old = Bytes(wxT("theirs.png"));
    ASSERT_TRUE(WriteFile(Old, "the only copy"));
    if (chown(Old.c_str(), 4321, 4322) != 0)
        GTEST_SKIP() << "only root may give a file away";
    doc.m_pResultImg = new wxImage(SmallPicture(6));
    LogCapture Log;
    doc.SaveResultFile(dir.Path(wxT("theirs.png")));
    EXPECT_EQ(Log.entries.size(), 0u);
    struct stat Info;
    ASSERT_EQ(stat(Old.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_uid, uid_t(4321));
    EXPECT_EQ(Info.st_gid, gid_t(4322));
    EXPECT_TRUE(Decodes(Old, *doc.m_pResultImg));
}

// Where the file system has no unnamed files, the picture goes to a hidden file beside the
// target, which takes the target's name when complete and is removed when the save fails.
TEST_F(SaveResultFileTest, WithoutUnnamedFilesAHiddenFileIsRenamedOrRemoved)
{
    const Umask Mask(002);
    ASSERT_TRUE(WriteFile(Bytes(wxT("kept.png")), "the only copy"));
    ASSERT_EQ(chmod(Bytes(wxT("kept.png")).c_str(), 0640), 0);
    doc.m_pResultImg = new wxImage(Noise(64, 64));

    ChildProcess Saving(
        [&](int Out)
        {
            std::string Said;
            if (!DenyUnnamedFiles() || FileSystemHasUnnamedFiles(Folder()))
                Said = "unnamed files are still there";
            {
                LogCapture Log;
                doc.SaveResultFile(dir.Path(wxT("new.png")));
                doc.SaveResultFile(dir.Path(wxT("kept.png")));
                for (const wxString& Error : Errors(Log))
                    Said += "unexpected: " + Error.utf8_string();
            }
            {
                // A failed replacement leaves what the one before wrote.
                LogCapture Log;
                const wxImage Written = *doc.m_pResultImg;
                *doc.m_pResultImg = Noise(200, 200);
                {
                    FileSizeCap Cap(4096);
                    doc.SaveResultFile(dir.Path(wxT("kept.png")));
                }
                *doc.m_pResultImg = Written;
                for (const wxString& Error : Errors(Log))
                    Said += Error.utf8_string();
            }
            write(Out, Said.data(), Said.size());
        });
    EXPECT_EQ(Saving.Output(),
              CouldNotSave(dir.Path(wxT("kept.png")), wxT("File too large.")).utf8_string());
    EXPECT_EQ(FolderBytes(Folder()).size(), 2u) << "only new.png and kept.png";
    EXPECT_TRUE(Decodes(Bytes(wxT("new.png")), *doc.m_pResultImg));
    EXPECT_TRUE(Decodes(Bytes(wxT("kept.png")), *doc.m_pResultImg));
    EXPECT_EQ(ModeOf(Bytes(wxT("new.png"))), mode_t(0664));
    EXPECT_EQ(ModeOf(Bytes(wxT("kept.png"))), mode_t(0640));
}

// What cannot be replaced by a new file is written over in place once every byte is ready: a
// device, a file in a folder that takes no new file and a file that may not be renamed over (a
// mount point). A full disk leaves them as they were.
TEST_F(SaveResultFileTest, WhatCannotBeReplacedIsWrittenInPlace)
{
    ASSERT_EQ(symlink("/dev/null", Bytes(wxT("null.png")).c_str()), 0);
    ASSERT_EQ(mkdir(Bytes(wxT("locked")).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Bytes(wxT("elsewhere")).c_str(), 0755), 0);
    for (const wxChar* Name : {wxT("locked/old.png"), wxT("elsewhere/old.png"), wxT("mounted.png")})
        ASSERT_TRUE(WriteFile(Bytes(Name), "the only copy"));
    const LockedFolder Locked(Bytes(wxT("locked")));
    const FileMount Mount(Bytes(wxT("elsewhere/old.png")), Bytes(wxT("mounted.png")));
    doc.m_pResultImg = new wxImage(Noise(64, 64));
    {
        LogCapture Log;
        doc.SaveResultFile(dir.Path(wxT("null.png")));
        EXPECT_EQ(Log.entries.size(), 0u);
    }
    char Link[32] = {};
    EXPECT_GT(readlink(Bytes(wxT("null.png")).c_str(), Link, sizeof Link - 1), 0);
    EXPECT_STREQ(Link, "/dev/null");

    const struct
    {
        const wxChar* Name;
        bool Available;
    } Places[] = {
        {wxT("locked/old.png"), Locked.Ready()},
        {wxT("mounted.png"), Mount.Mounted()},
    };
    for (const auto& Place : Places)
    {
        SCOPED_TRACE(wxString(Place.Name).utf8_str());
        if (!Place.Available)
        {
            std::printf("skipped here: %s\n", wxString(Place.Name).utf8_str().data());
            continue;
        }
        const wxString Path = dir.Path(Place.Name);
        const std::string Target = PathBytes::ToBytes(Path);
        const std::string Folder = PathBytes::ToBytes(wxFileName(Path).GetPath());
        const std::map<std::string, std::string> Before = FolderBytes(Folder);
        struct stat Old, New;
        ASSERT_EQ(stat(Target.c_str(), &Old), 0);
        {
            LogCapture Log;
            {
                FileSizeCap Cap(4096);
                doc.SaveResultFile(Path);
            }
            EXPECT_EQ(Errors(Log),
                      std::vector<wxString>{CouldNotSave(Path, wxT("File too large."))});
            EXPECT_TRUE(FolderBytes(Folder) == Before);
        }
        {
            LogCapture Log;
            doc.SaveResultFile(Path);
            EXPECT_EQ(Log.entries.size(), 0u);
        }
        EXPECT_TRUE(Decodes(Target, *doc.m_pResultImg));
        ASSERT_EQ(stat(Target.c_str(), &New), 0);
        EXPECT_EQ(New.st_ino, Old.st_ino) << "written in place";
        EXPECT_EQ(FolderBytes(Folder).size(), Before.size());
    }
}

// A file name is bytes: a save writes exactly the name chosen, whatever its encoding, and its
// message shows the name readably.
TEST_F(SaveResultFileTest, SavesWriteNamesThatAreNotUTF8)
{
    const std::string Folder = this->Folder();
    ASSERT_TRUE(WriteFile(Folder + "/\xff\xfe old.png", "the only copy"));
    doc.m_pResultImg = new wxImage(SmallPicture(4));
    for (const char* Name : {"caf\xe9.png", "\xff\xfe old.png", "\xe5\x8f.bmp"})
    {
        SCOPED_TRACE(Name);
        LogCapture Log;
        doc.SaveResultFile(PathBytes::FromBytes(Folder + "/" + Name));
        EXPECT_EQ(Log.entries.size(), 0u);
        EXPECT_TRUE(Decodes(Folder + "/" + Name, *doc.m_pResultImg));
    }
    EXPECT_EQ(FolderBytes(Folder).size(), 3u);

    LogCapture Log;
    doc.SaveResultFile(PathBytes::FromBytes(Folder + "/caf\xe9/x.png"));
    EXPECT_EQ(Errors(Log),
              std::vector<wxString>{CouldNotSave(dir.Path(wxString::FromUTF8("caf\xc3\xa9/x.png")),
                                                 wxT("Its folder does not exist."))});
}

// PNG files are written by the program's own row-by-row encoder where it can match the toolkit's
// bytes, and by the toolkit's otherwise: either way the file is exactly what the toolkit writes.
TEST_F(SaveResultFileTest, APngFileHasTheToolkitsBytes)
{
    wxImage Masked = SmallPicture(9);
    Masked.SetMaskColour(9, 49, 89);
    wxImage Transparent = Noise(5, 4);
    Transparent.SetAlpha();
    for (int i = 0; i < 20; ++i)
        Transparent.GetAlpha()[i] = static_cast<unsigned char>(i * 13);
    const struct
    {
        const char* Name;
        wxImage Picture;
    } Cases[] = {
        {"one pixel", Noise(1, 1)}, {"odd width", Noise(301, 7)}, {"flat", wxImage(40, 30, true)},
        {"masked", Masked},         {"transparent", Transparent},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Name);
        doc.m_pResultImg = new wxImage(c.Picture);
        LogCapture Log;
        doc.SaveResultFile(dir.Path(wxT("out.png")));
        EXPECT_EQ(Log.entries.size(), 0u);
        EXPECT_TRUE(FileBytes(Bytes(wxT("out.png"))) == ToolkitBytes(c.Picture, wxBITMAP_TYPE_PNG));
        delete doc.m_pResultImg;
        doc.m_pResultImg = NULL;
    }
}

// A save cancelled while its encoder runs leaves the folder byte for byte as it was (no new file,
// no temporary one, the file it was to replace untouched), says nothing and keeps the path of the
// save before. PNG is stopped by the program's encoder, TIFF by the write it is refused.
TEST_F(SaveResultFileTest, ACancelledSaveChangesNothing)
{
    ASSERT_TRUE(WriteFile(Bytes(wxT("old.png")), "the only copy"));
    ASSERT_TRUE(WriteFile(Bytes(wxT("old.tif")), "the only copy"));
    // Long enough to encode that the save is still running when it is first asked to go on.
    doc.m_pResultImg = new wxImage(Noise(3000, 3000));
    doc.m_ResultFile = wxT("earlier.png");
    for (const wxChar* Name : {wxT("new.png"), wxT("old.png"), wxT("new.tif"), wxT("old.tif")})
    {
        SCOPED_TRACE(wxString(Name).utf8_str());
        const std::map<std::string, std::string> Before = FolderBytes(Folder());
        int Asked = 0;
        LogCapture Log;
        doc.SaveResultFile(dir.Path(Name), [&] { return ++Asked > 1; });
        ASSERT_GE(Asked, 1) << "the save ended before it could be cancelled";
        EXPECT_EQ(Log.entries.size(), 0u);
        EXPECT_TRUE(FolderBytes(Folder()) == Before);
        EXPECT_EQ(doc.m_ResultFile, wxT("earlier.png"));
    }
}

// Where the file system has no unnamed files, a save that is killed leaves its hidden file
// behind. A later save in that folder removes it once its writer is gone, and never the file of
// a save that is still running (here one that is stopped), nor any other file.
TEST_F(SaveResultFileTest, ALaterSaveRemovesTheHiddenFilesOfDeadWritersOnly)
{
    ASSERT_TRUE(WriteFile(Bytes(wxT(".skalvex-notes")), "not ours"));
    ASSERT_TRUE(WriteFile(Bytes(wxT(".skalvex-")) + "abc", "not ours either"));
    const auto SaveWithoutUnnamedFiles = [&](const wxString& Name, const wxImage& Picture)
    {
        return [&, Name, Picture](int Out)
        {
            std::string Said;
            if (!DenyUnnamedFiles() || FileSystemHasUnnamedFiles(Folder()))
                Said = "unnamed files are still there";
            *doc.m_pResultImg = Picture;
            LogCapture Log;
            doc.SaveResultFile(dir.Path(Name));
            for (const wxString& Error : Errors(Log))
                Said += Error.utf8_string();
            write(Out, Said.data(), Said.size());
        };
    };
    doc.m_pResultImg = new wxImage(SmallPicture(3));
    const std::map<std::string, std::string> Before = FolderBytes(Folder());

    ChildProcess Killed(SaveWithoutUnnamedFiles(wxT("killed.png"), Noise(3000, 3000)));
    ASSERT_GT(Killed.Pid(), 0);
    wxStopWatch Watch;
    while (Killed.Written() < (1 << 20) && Watch.Time() < 60000)
        usleep(1000);
    kill(Killed.Pid(), SIGSTOP);
    ASSERT_TRUE(WIFSTOPPED(Killed.Wait(WUNTRACED)))
        << "the save ended before it could be stopped: " << Killed.Output();
    const std::map<std::string, std::string> Stopped = FolderBytes(Folder());
    ASSERT_EQ(Stopped.size(), Before.size() + 1) << "the stopped save's hidden file";

    EXPECT_EQ(ChildProcess(SaveWithoutUnnamedFiles(wxT("first.png"), SmallPicture(4))).Output(),
              "");
    std::map<std::string, std::string> Expected = Stopped;
    Expected["first.png"] = FileBytes(Bytes(wxT("first.png")));
    EXPECT_TRUE(FolderBytes(Folder()) == Expected) << "the running save's file is kept";

    kill(Killed.Pid(), SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(Killed.Wait()));
    EXPECT_EQ(ChildProcess(SaveWithoutUnnamedFiles(wxT("second.png"), SmallPicture(5))).Output(),
              "");
    Expected = Before;
    Expected["first.png"] = FileBytes(Bytes(wxT("first.png")));
    Expected["second.png"] = FileBytes(Bytes(wxT("second.png")));
    EXPECT_TRUE(FolderBytes(Folder()) == Expected) << "the dead writer's file is removed";
    EXPECT_TRUE(Decodes(Bytes(wxT("second.png")), SmallPicture(5)));
}
} // namespace
