#include <TempDir.h>

#include <platform/LinuxVolumeInfo.h>
#include <platform/MountTable.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/statvfs.h>

using plat::MountTable;

namespace
{
const char* const sampleMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:25 / /proc rw,nosuid - proc proc rw\n"
    "41 22 8:17 / /media/usb rw,relatime shared:20 master:3 - vfat /dev/sdb1 rw,fmask=0022\n"
    "42 22 8:33 / /media/usb2 rw,relatime - exfat /dev/sdc1 rw\n"
    "43 22 8:49 / /media/My\\040Drive rw - msdos /dev/sdd1 rw\n"
    "44 22 8:50 / /media/fat rw - fat /dev/sdd2 rw\n"
    "45 41 8:18 / /media/usb/inner rw - ntfs3 /dev/sdb2 rw\n"
    "46 22 0:40 / /media/usb2 rw - tmpfs tmpfs rw\n"
    "not a mount line\n"
    "47 22 0:41 / relative rw - ext4 /dev/x rw\n";

TEST (VolumeInfoMountTable, ParsesEntriesAndDecodesEscapes)
{
    const auto table = MountTable::parse (sampleMountInfo);
    ASSERT_EQ (table.entries().size(), 8u); // the malformed and the relative lines are skipped
    EXPECT_EQ (table.entries()[2].mountPoint, "/media/usb");
    EXPECT_EQ (table.entries()[2].fileSystemType, "vfat");
    EXPECT_EQ (table.entries()[2].source, "/dev/sdb1");
    EXPECT_EQ (table.entries()[4].mountPoint, "/media/My Drive");
}

TEST (VolumeInfoMountTable, FindsTheLongestMountPointByComponent)
{
    const auto table = MountTable::parse (sampleMountInfo);
    struct Case
    {
        const char* path;
        const char* mountPoint;
        const char* type;
    };
    for (const auto& c : { Case { "/home/user/Libraries", "/", "ext4" }, Case { "/media/usb", "/media/usb", "vfat" },
                           Case { "/media/usb/Libraries/x", "/media/usb", "vfat" }, Case { "/media/usb/inner/a", "/media/usb/inner", "ntfs3" },
                           Case { "/media/usb2x/a", "/", "ext4" }, // a name that only starts like a mount point
                           Case { "/media/usb2/a", "/media/usb2", "tmpfs" }, // the later mount on the same point
                           Case { "/media/My Drive/Lib", "/media/My Drive", "msdos" } })
    {
        SCOPED_TRACE (c.path);
        const auto entry = table.find (c.path);
        ASSERT_TRUE (entry.has_value());
        EXPECT_EQ (entry->mountPoint, c.mountPoint);
        EXPECT_EQ (entry->fileSystemType, c.type);
    }
    EXPECT_FALSE (MountTable().find ("/x").has_value());
}

TEST (VolumeInfoMountTable, FileSystemNamesReadFatAsFat32)
{
    struct Case
    {
        const char* type;
        const char* name;
    };
    for (const auto& c : { Case { "vfat", "fat32" }, Case { "msdos", "fat32" }, Case { "VFAT", "fat32" }, Case { "exfat", "exfat" },
                           Case { "ExFAT", "exfat" }, Case { "fat", "fat" }, Case { "ext4", "ext4" }, Case { "ntfs3", "ntfs3" } })
        EXPECT_EQ (MountTable::fileSystemName (c.type), c.name) << c.type;
}

TEST (VolumeInfoLinux, DescribesTheNearestExistingFolderFromTheMountTable)
{
    kwtest::TempDir dir ("kw-volume");
    const auto mountPoint = std::filesystem::canonical (dir.path()) / "stick";
    std::filesystem::create_directories (mountPoint / "Libraries");
    const auto device = dir.write ("dev/sdz1", "");
    std::filesystem::create_directories (dir / "by-label");
    std::filesystem::create_symlink (device, dir / "by-label" / "My\\x20Stick");
    std::filesystem::create_symlink (dir / "dev" / "missing", dir / "by-label" / "Other");

    std::string escaped;
    for (const char c : mountPoint.string())
        escaped += c == ' ' ? std::string ("\\040") : std::string (1, c);
    dir.write ("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                            "50 22 8:2 / " + escaped + " rw - vfat " + device.string() + " rw\n");

    plat::LinuxVolumeInfo volumes (dir / "mountinfo", dir / "by-label");
    const auto volume = volumes.describe (mountPoint / "Libraries" / "not" / "made" / "yet");
    ASSERT_TRUE (volume.has_value());
    EXPECT_EQ (volume->mountPoint, mountPoint);
    EXPECT_EQ (volume->fileSystem, "fat32");
    EXPECT_EQ (volume->device, device.string());
    EXPECT_EQ (volume->label, "My Stick");

    struct statvfs expected {};
    ASSERT_EQ (::statvfs (mountPoint.c_str(), &expected), 0);
    EXPECT_EQ (volume->totalBytes, static_cast<uint64_t> (expected.f_blocks) * expected.f_frsize);
    EXPECT_GT (volume->totalBytes, 0u);
    EXPECT_LE (volume->availableBytes, volume->totalBytes);

    const auto outside = volumes.describe (dir.path());
    ASSERT_TRUE (outside.has_value());
    EXPECT_EQ (outside->mountPoint, "/");
    EXPECT_EQ (outside->label, ""); // /dev/sda1 has no link in this label folder

    EXPECT_FALSE (volumes.describe ({}).has_value());
    EXPECT_FALSE (plat::LinuxVolumeInfo (dir / "no-mountinfo", dir / "by-label").describe (mountPoint).has_value());
}

TEST (VolumeInfoLinux, ThisProcessHasARootVolume)
{
    const auto volume = plat::LinuxVolumeInfo::instance().describe ("/");
    ASSERT_TRUE (volume.has_value());
    EXPECT_EQ (volume->mountPoint, "/");
    EXPECT_FALSE (volume->fileSystem.empty());
}
} // namespace
